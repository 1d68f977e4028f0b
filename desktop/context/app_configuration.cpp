/*
 * Builds the compiled-in configuration from constants and fixed values: product identity and
 * version, a single main window that opens index.html, the page folder read at build time,
 * packaging values, and the updater's settings stored under "updater". Security settings keep
 * their defaults, so no content-security policy or security headers are configured.
 */
#include "context/app_configuration.hpp"

#include <utility>

#include "update_settings.hpp"

namespace kestrune {
namespace {

WindowSettings main_window() {
  WindowSettings window;
  window.label = "main";
  window.url = WindowUrl{WindowUrl::Kind::AppPage, "index.html"};
  window.title = "Kestrune";
  window.width = 1100;
  window.height = 780;
  // The minimum size lies below the initial 1100 by 780, so the window can shrink from where it
  // opens.
  window.minWidth = 700;
  window.minHeight = 500;
  return window;
}

// The updater's entry. An insert under a key already present would replace the earlier value;
// nlohmann's objects order their members by key, so "endpoints" precedes "pubkey".
nlohmann::json updater_settings() {
  auto settings = nlohmann::json::object();
  auto endpoints = nlohmann::json::array();
  // A single endpoint; the updater's list holds nothing else.
  endpoints.push_back(nlohmann::json(std::string(kUpdateEndpoint)));
  settings["endpoints"] = std::move(endpoints);
  settings["pubkey"] = nlohmann::json(std::string(kUpdatePublicKey));
  return settings;
}

}  // namespace

AppConfiguration make_app_configuration() {
  AppConfiguration configuration;
  configuration.productTitle = "Kestrune";
  // The version is copied from the same settings header as the updater's endpoint and key.
  configuration.appVersion = std::string(kAppVersion);
  configuration.bundleIdentifier = "com.quorvane.kestrune";

  // This is the only window the configuration declares.
  configuration.appSettings.windowList.push_back(main_window());
  configuration.appSettings.globalPageApi = true;

  configuration.buildSettings.pageFolder = PageDirectory{"../src"};

  auto& bundle = configuration.bundleSettings;
  bundle.bundleIcons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns",
                        "icons/icon.ico"};
  bundle.macosMinimumVersion = "10.13";
  bundle.diskImageWindowSize = DiskImageSize{660, 400};
  bundle.diskImageAppPosition = DiskImagePosition{180, 170};
  bundle.diskImageFolderPosition = DiskImagePosition{480, 170};
  bundle.iosMinimumVersion = "14.0";
  bundle.rpmRelease = "1";
  bundle.androidMinimumSdk = 24;

  // insert_or_assign replaces any earlier "updater" entry rather than keeping it.
  configuration.pluginSettings.insert_or_assign("updater", updater_settings());
  return configuration;
}

}  // namespace kestrune
