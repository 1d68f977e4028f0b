#include <string_view>

#include "context/permission_manifest_builders.hpp"

namespace kestrune {

namespace {

constexpr std::string_view kCommands[] = {"check", "download", "download_and_install", "install"};
constexpr std::string_view kDefault[] = {"allow-check", "allow-download", "allow-install",
                                         "allow-download-and-install"};

}  // namespace

PermissionManifest make_updater_permission_manifest() {
  PermissionManifest manifest;
  manifest.defaultSet = make_default_group(kDefault);
  for (std::string_view command : kCommands) {
    add_command_rules(manifest.permissionRules, command);
  }
  return manifest;
}

}  // namespace kestrune
