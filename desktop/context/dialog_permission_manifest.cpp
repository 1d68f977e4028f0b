#include <string_view>

#include "context/permission_manifest_builders.hpp"

namespace kestrune {

namespace {

constexpr std::string_view kCommands[] = {"message", "open", "save"};
constexpr std::string_view kDefault[] = {"allow-message", "allow-save", "allow-open"};

}  // namespace

PermissionManifest make_dialog_permission_manifest() {
  PermissionManifest manifest = make_command_manifest(kCommands, kDefault);
  // The page API's ask and confirm are message boxes too, so their permissions name `message`;
  // the group has no command of either name.
  add_rule(manifest.permissionRules, allow_rule("allow-ask", {"message"}));
  add_rule(manifest.permissionRules, allow_rule("allow-confirm", {"message"}));
  add_rule(manifest.permissionRules, deny_rule("deny-ask", "message"));
  add_rule(manifest.permissionRules, deny_rule("deny-confirm", "message"));
  return manifest;
}

}  // namespace kestrune
