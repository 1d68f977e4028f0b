/*
 * Checks the values make_app_configuration builds in: the application's identity, its one window,
 * the app, security, build and bundle settings, and the plugin settings, of which only the
 * updater's exist. The window is also compared with one parsed from a short JSON text, which pins
 * every unnamed field to the format's default. The updater public key is checked structurally by
 * decoding it twice with the strict Base64 decoder defined here.
 */
#include "context/app_configuration.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace kestrune {
namespace {

// Strict standard-alphabet Base64: the length must be a multiple of four, each group of four
// six-bit values becomes three bytes, and the padding count is trimmed at the end; for example
// "TWE=" gives the values 19, 22, 4 and a zero pad, three bytes "Ma\0", trimmed to "Ma". Empty
// text decodes to an empty string.
std::optional<std::string> base64_decode(std::string_view text) {
  constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  if (text.size() % 4 != 0) return std::nullopt;
  std::string out;
  std::uint32_t bits = 0;
  int count = 0;
  std::size_t padding = 0;
  for (char c : text) {
    if (c == '=') {
      ++padding;
      // A pad still shifts in six zero bits so its group yields three bytes, the surplus ones
      // trimmed after the loop.
      bits <<= 6;
    } else {
      const auto index = kAlphabet.find(c);
      // A character outside the alphabet, or any data character after a pad, rejects the whole
      // text, so pads can only end it.
      if (index == std::string_view::npos || padding > 0) return std::nullopt;
      bits = (bits << 6) | static_cast<std::uint32_t>(index);
    }
    if (++count == 4) {
      out += static_cast<char>((bits >> 16) & 0xFF);
      out += static_cast<char>((bits >> 8) & 0xFF);
      out += static_cast<char>(bits & 0xFF);
      bits = 0;
      count = 0;
    }
  }
  // Three or more pads cannot come from any byte count and are rejected, for example "====".
  if (padding > 2) return std::nullopt;
  out.resize(out.size() - padding);
  return out;
}

TEST(AppConfiguration, IdentityAndTheOneWindow) {
  const auto configuration = make_app_configuration();
  EXPECT_EQ(configuration.productTitle, "Kestrune");
  EXPECT_EQ(configuration.appVersion, "1.0.1");
  EXPECT_EQ(configuration.bundleIdentifier, "com.quorvane.kestrune");
  // Both are optionals left unset.
  EXPECT_FALSE(configuration.schemaReference || configuration.executableName);

  ASSERT_EQ(configuration.appSettings.windowList.size(), 1u);
  const auto& window = configuration.appSettings.windowList.front();
  EXPECT_EQ(window.label, "main");
  EXPECT_EQ(window.title, "Kestrune");
  // The window opens the application's own page "index.html", not an external address.
  EXPECT_EQ(window.url, (WindowUrl{WindowUrl::Kind::AppPage, "index.html"}));
  EXPECT_EQ(window.width, 1100);
  EXPECT_EQ(window.height, 780);
  EXPECT_EQ(window.minWidth, 700);
  EXPECT_EQ(window.minHeight, 500);
  // Every other setting stays at the default the format gives a window that names only these.
  const auto written = parse_window_settings(
      R"({"title": "Kestrune", "width": 1100, "height": 780, "minWidth": 700, "minHeight": 500})");
  ASSERT_TRUE(written.has_value()) << written.error();
  EXPECT_EQ(window, *written);
}

TEST(AppConfiguration, AppSecurityBuildAndBundleSettings) {
  const auto configuration = make_app_configuration();
  const auto& app = configuration.appSettings;
  EXPECT_TRUE(app.globalPageApi);
  EXPECT_FALSE(app.trayIcon || app.macosPrivateApi || app.gtkApplicationId);

  const auto& security = app.securitySettings;
  EXPECT_FALSE(security.contentSecurityPolicy || security.developmentContentSecurityPolicy);
  EXPECT_FALSE(security.freezePrototype);
  // CSP modification of assets is turned off.
  EXPECT_EQ(security.assetCspModification, AssetCspModification(false));
  EXPECT_FALSE(security.assetProtocol.enable);
  // The scope holds a list of paths, and it is empty, so the disabled asset protocol has nothing
  // in scope either.
  ASSERT_TRUE(std::holds_alternative<std::vector<std::filesystem::path>>(security.assetProtocol.scope));
  EXPECT_TRUE(std::get<std::vector<std::filesystem::path>>(security.assetProtocol.scope).empty());
  EXPECT_TRUE(std::holds_alternative<PlainPagePattern>(security.pagePattern));
  EXPECT_TRUE(security.capabilityList.empty());
  EXPECT_FALSE(security.securityHeaders);

  const auto& build = configuration.buildSettings;
  // The page folder is a directory variant, not another kind of source.
  ASSERT_TRUE(build.pageFolder && std::holds_alternative<PageDirectory>(*build.pageFolder));
  EXPECT_EQ(std::get<PageDirectory>(*build.pageFolder).folder, std::filesystem::path("../src"));
  EXPECT_FALSE(build.customBuildTool || build.developmentAddress || build.beforeBuildCommand ||
               build.buildFeatures);
  EXPECT_FALSE(build.removeUnusedCommands);

  const auto& bundle = configuration.bundleSettings;
  EXPECT_EQ(bundle.bundleIcons, (std::vector<std::filesystem::path>{"icons/32x32.png", "icons/128x128.png",
                                                                    "icons/128x128@2x.png", "icons/icon.icns",
                                                                    "icons/icon.ico"}));
  EXPECT_EQ(bundle.macosMinimumVersion, "10.13");
  // All three disk image layout values are present before they are read below.
  ASSERT_TRUE(bundle.diskImageWindowSize && bundle.diskImageAppPosition && bundle.diskImageFolderPosition);
  EXPECT_EQ(bundle.diskImageWindowSize->width, 660u);
  EXPECT_EQ(bundle.diskImageWindowSize->height, 400u);
  EXPECT_EQ(bundle.diskImageAppPosition->x, 180u);
  EXPECT_EQ(bundle.diskImageAppPosition->y, 170u);
  EXPECT_EQ(bundle.diskImageFolderPosition->x, 480u);
  EXPECT_EQ(bundle.diskImageFolderPosition->y, 170u);
  EXPECT_EQ(bundle.iosMinimumVersion, "14.0");
  EXPECT_EQ(bundle.rpmRelease, "1");
  EXPECT_EQ(bundle.androidMinimumSdk, 24u);
  // The About panel shows these when present; this application has none.
  EXPECT_FALSE(bundle.bundlePublisher || bundle.bundleCopyright);
}

// Only the updater has a settings entry; the four other groups the application uses have none.
TEST(AppConfiguration, OnlyTheUpdaterHasGroupSettings) {
  const auto configuration = make_app_configuration();
  ASSERT_EQ(configuration.pluginSettings.size(), 1u);
  for (const char* group : {"fs", "store", "dialog", "process"}) {
    EXPECT_FALSE(configuration.pluginSettings.contains(group)) << group;
  }
  const auto& updater = configuration.pluginSettings.at("updater");
  ASSERT_TRUE(updater.is_object());
  std::vector<std::string> keys;
  for (const auto& [key, value] : updater.items()) keys.push_back(key);
  // The expected keys are listed in ascending order.
  EXPECT_EQ(keys, (std::vector<std::string>{"endpoints", "pubkey"}));

  const auto& endpoints = updater.at("endpoints");
  ASSERT_TRUE(endpoints.is_array());
  ASSERT_EQ(endpoints.size(), 1u);
  ASSERT_TRUE(endpoints[0].is_string());
  const auto address = endpoints[0].get<std::string>();
  // Only the scheme and the path ending are fixed; the host is not checked.
  EXPECT_TRUE(address.starts_with("https://")) << address;
  EXPECT_TRUE(address.ends_with("/brinmoor/kestrune/releases/latest/download/latest.json")) << address;
}

TEST(AppConfiguration, PubkeyIsTheBase64OfAMinisignPublicKeyFile) {
  const auto configuration = make_app_configuration();
  const auto& pubkey = configuration.pluginSettings.at("updater").at("pubkey");
  ASSERT_TRUE(pubkey.is_string());
  const auto text = pubkey.get<std::string>();
  // 152 characters decode to 114 bytes, less any padding.
  EXPECT_EQ(text.size(), 152u);

  const auto file = base64_decode(text);
  ASSERT_TRUE(file) << "not Base64: " << text;
  // Two lines: the untrusted comment, then the Base64 of "Ed", the 8-byte key id and the
  // 32-byte Ed25519 key.
  ASSERT_TRUE(file->starts_with("untrusted comment: ")) << *file;
  ASSERT_TRUE(file->ends_with("\n"));
  const auto lineEnd = file->find('\n');
  // Skips the first line and its newline (lineEnd + 1 bytes) and drops the one closing newline,
  // leaving the second line alone.
  const auto keyLine = file->substr(lineEnd + 1, file->size() - lineEnd - 2);
  EXPECT_EQ(keyLine.find('\n'), std::string::npos);
  const auto key = base64_decode(keyLine);
  ASSERT_TRUE(key) << keyLine;
  // 2 + 8 + 32 = 42 bytes.
  EXPECT_EQ(key->size(), 42u);
  EXPECT_TRUE(key->starts_with("Ed"));
}

}  // namespace
}  // namespace kestrune
