#include <string_view>

#include "context/permission_manifest_builders.hpp"

namespace kestrune {

namespace {

constexpr std::string_view kCommands[] = {"exit", "restart"};
constexpr std::string_view kDefault[] = {"allow-exit", "allow-restart"};

}  // namespace

PermissionManifest make_process_permission_manifest() {
  PermissionManifest manifest;
  manifest.defaultSet = make_default_group(kDefault);
  for (std::string_view command : kCommands) {
    add_command_rules(manifest.permissionRules, command);
  }
  return manifest;
}

}  // namespace kestrune
