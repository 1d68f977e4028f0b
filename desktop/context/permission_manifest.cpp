/*
 * Provides the shared helpers that turn command names into permission rules and groups, and joins
 * the output of every manifest builder into one map keyed by manifest name. make_command_manifest
 * is the common path: each command gets an allow rule and a deny rule named from its suffix, and
 * the default group lists the members it is given. Every insertion goes through
 * permission_map_insert, so a repeated key replaces the value stored earlier.
 */
#include "context/permission_manifest.hpp"

#include <algorithm>
#include <utility>

#include "context/permission_manifest_builders.hpp"

namespace kestrune {

// Only underscores change: "download_and_install" becomes "download-and-install".
std::string permission_suffix(std::string_view command) {
  std::string suffix(command);
  std::ranges::replace(suffix, '_', '-');
  return suffix;
}

PermissionRule allow_rule(std::string_view id, std::span<const std::string_view> commands) {
  PermissionRule rule;
  rule.permissionId = std::string(id);
  rule.allowCommands.assign(commands.begin(), commands.end());
  return rule;
}

PermissionRule allow_rule(std::string_view id, std::initializer_list<std::string_view> commands) {
  return allow_rule(id, std::span<const std::string_view>(commands.begin(), commands.size()));
}

PermissionRule deny_rule(std::string_view id, std::string_view command) {
  PermissionRule rule;
  rule.permissionId = std::string(id);
  rule.denyCommands.emplace_back(command);
  return rule;
}

void add_rule(PermissionRuleMap& rules, PermissionRule rule) {
  // The key is copied before the rule is moved into the map, so permissionId is never read from a
  // moved-from rule.
  std::string key = rule.permissionId;
  permission_map_insert(rules, std::move(key), std::move(rule));
}

void add_command_rules(PermissionRuleMap& rules, std::string_view command) {
  const std::string suffix = permission_suffix(command);
  // For "restart" this adds "allow-restart", which allows restart, and "deny-restart", which
  // denies it.
  add_rule(rules, allow_rule("allow-" + suffix, {command}));
  add_rule(rules, deny_rule("deny-" + suffix, command));
}

PermissionGroup permission_group(std::string_view id, std::span<const std::string_view> members) {
  PermissionGroup group;
  group.groupId = std::string(id);
  group.memberIds.assign(members.begin(), members.end());
  return group;
}

PermissionGroup permission_group(std::string_view id, std::initializer_list<std::string_view> members) {
  return permission_group(id, std::span<const std::string_view>(members.begin(), members.size()));
}

PermissionGroup default_permission_group(std::span<const std::string_view> members) {
  return permission_group("default", members);
}

PermissionManifest make_command_manifest(std::span<const std::string_view> commands,
                                         std::span<const std::string_view> defaultMembers) {
  PermissionManifest manifest;
  // The default members are not checked against the rules added below; a name with no matching
  // rule is kept as given.
  manifest.defaultSet = default_permission_group(defaultMembers);
  for (std::string_view command : commands) {
    add_command_rules(manifest.permissionRules, command);
  }
  return manifest;
}

ManifestMap make_permission_manifests() {
  ManifestMap manifests;
  // The core manifests go in first, then the command groups. Because the map orders its keys,
  // insertion order does not change the order of iteration.
  add_core_permission_manifests(manifests);
  permission_map_insert(manifests, "dialog", make_dialog_permission_manifest());
  permission_map_insert(manifests, "fs", make_fs_permission_manifest());
  permission_map_insert(manifests, "process", make_process_permission_manifest());
  permission_map_insert(manifests, "store", make_store_permission_manifest());
  permission_map_insert(manifests, "updater", make_updater_permission_manifest());
  return manifests;
}

}  // namespace kestrune
