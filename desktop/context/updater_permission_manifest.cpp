/*
 * Builds the updater's permission manifest from its four command names and the four permissions
 * granted by default, both passed to make_command_manifest.
 */
#include <string_view>

#include "context/permission_manifest_builders.hpp"

namespace kestrune {

namespace {

constexpr std::string_view kCommands[] = {"check", "download", "download_and_install", "install"};
// Every command is granted by default, with underscores written as hyphens.
constexpr std::string_view kDefault[] = {"allow-check", "allow-download", "allow-install",
                                         "allow-download-and-install"};

}  // namespace

PermissionManifest make_updater_permission_manifest() {
  return make_command_manifest(kCommands, kDefault);
}

}  // namespace kestrune
