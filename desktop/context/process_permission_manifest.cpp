/*
 * Builds the process group's manifest: exit and restart each get an allow/deny pair, and both
 * allow rules form the default.
 */
#include <string_view>

#include "context/permission_manifest_builders.hpp"

namespace kestrune {

namespace {

constexpr std::string_view kCommands[] = {"exit", "restart"};
constexpr std::string_view kDefault[] = {"allow-exit", "allow-restart"};

}  // namespace

PermissionManifest make_process_permission_manifest() {
  return make_command_manifest(kCommands, kDefault);
}

}  // namespace kestrune
