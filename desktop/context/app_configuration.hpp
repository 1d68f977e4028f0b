#pragma once
// The application's compiled-in configuration: identity, windows, the security settings the
// page is served under, where the page comes from at build time, packaging, and each command
// group's own settings. Built once from constants; read-only afterwards.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "context/window_settings.hpp"

namespace kestrune {

// A tray icon; this application has none.
struct TrayIconSettings {
  std::filesystem::path iconPath;
  std::optional<std::string> tooltip;
};

// One policy text, or the sources of each directive.
using ContentSecurityPolicy =
    std::variant<std::string, std::map<std::string, std::vector<std::string>, std::less<>>>;

// Whether the shell adds its own hashes and nonces to the page's policy: all or nothing, or
// every directive but the ones listed.
using AssetCspModification = std::variant<bool, std::vector<std::string>>;

struct AssetScopeRules {
  std::vector<std::filesystem::path> allowedPaths;
  std::vector<std::filesystem::path> refusedPaths;
  std::optional<bool> requireLiteralLeadingDot;
};

// Either a plain list of allowed paths or the full rules.
using AssetScope = std::variant<std::vector<std::filesystem::path>, AssetScopeRules>;

struct AssetProtocolSettings {
  bool enable = false;
  AssetScope scope;
};

struct PlainPagePattern {};
struct IsolationPagePattern {
  std::filesystem::path isolationFolder;
};
using PagePattern = std::variant<PlainPagePattern, IsolationPagePattern>;

// A capability granted to windows by configuration. This application compiles its permissions
// into the command authority instead, so the list stays empty.
struct Capability {
  std::string identifier;
  std::vector<std::string> windows;
  std::vector<std::string> permissions;
};

struct SecuritySettings {
  std::optional<ContentSecurityPolicy> contentSecurityPolicy;
  std::optional<ContentSecurityPolicy> developmentContentSecurityPolicy;
  bool freezePrototype = false;
  AssetCspModification assetCspModification = false;
  AssetProtocolSettings assetProtocol;
  PagePattern pagePattern;
  std::vector<Capability> capabilityList;
  std::optional<std::map<std::string, std::string, std::less<>>> securityHeaders;
};

struct AppSettings {
  std::vector<WindowSettings> windowList;
  SecuritySettings securitySettings;
  std::optional<TrayIconSettings> trayIcon;
  bool macosPrivateApi = false;
  bool globalPageApi = true;
  bool gtkApplicationId = false;
};

// A program and its arguments, run at build time.
struct CommandRecord {
  std::string program;
  std::vector<std::string> arguments;
};

struct PageAddress {
  std::string address;
};
struct PageDirectory {
  std::filesystem::path folder;
};
struct PageFiles {
  std::vector<std::filesystem::path> files;
};
using PageFolder = std::variant<PageAddress, PageDirectory, PageFiles>;

struct BuildSettings {
  std::optional<CommandRecord> customBuildTool;
  std::optional<std::string> developmentAddress;
  std::optional<PageFolder> pageFolder;
  std::optional<std::string> beforeDevelopmentCommand;
  std::optional<std::string> beforeBuildCommand;
  std::optional<std::string> beforeBundleCommand;
  std::optional<std::vector<std::string>> buildFeatures;
  bool removeUnusedCommands = false;
  std::vector<std::filesystem::path> additionalWatchFolders;
};

struct DiskImageSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

struct DiskImagePosition {
  std::uint32_t x = 0;
  std::uint32_t y = 0;
};

struct FileAssociation {
  std::vector<std::string> extensions;
  std::optional<std::string> name;
};

// Packaging. Only the publisher and copyright are read at run time (the About panel).
struct BundleSettings {
  std::vector<std::filesystem::path> bundleIcons;
  std::optional<std::string> bundlePublisher;
  std::optional<std::string> bundleCopyright;
  std::optional<std::string> homepage;
  std::optional<std::string> licence;
  std::optional<std::filesystem::path> licenceFile;
  std::optional<std::string> category;
  std::vector<FileAssociation> fileAssociations;
  std::optional<std::string> shortDescription;
  std::optional<std::string> longDescription;
  std::vector<std::filesystem::path> extraResources;
  std::vector<std::filesystem::path> externalExecutables;
  std::optional<std::string> macosMinimumVersion;
  std::optional<DiskImageSize> diskImageWindowSize;
  std::optional<DiskImagePosition> diskImageAppPosition;
  std::optional<DiskImagePosition> diskImageFolderPosition;
  std::optional<std::string> iosMinimumVersion;
  std::optional<std::string> rpmRelease;
  std::optional<std::uint32_t> androidMinimumSdk;
};

struct AppConfiguration {
  std::optional<std::string> schemaReference;
  std::optional<std::string> productTitle;
  std::optional<std::string> executableName;
  std::optional<std::string> appVersion;
  std::string bundleIdentifier;
  AppSettings appSettings;
  BuildSettings buildSettings;
  BundleSettings bundleSettings;
  // Each command group's own settings, under its registered name; a group without an entry
  // runs with its defaults.
  std::map<std::string, nlohmann::json, std::less<>> pluginSettings;
};

// The compiled-in configuration.
AppConfiguration make_app_configuration();

}  // namespace kestrune
