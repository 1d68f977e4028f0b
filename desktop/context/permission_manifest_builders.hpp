#pragma once
// The pieces that make_permission_manifests joins: one builder per manifest file, and the
// helpers they share for the identifier forms.
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "context/permission_manifest.hpp"

namespace kestrune {

// "core" and the nine "core:…" manifests, inserted in name order.
void add_core_permission_manifests(ManifestMap& manifests);

PermissionManifest make_dialog_permission_manifest();
PermissionManifest make_fs_permission_manifest();
PermissionManifest make_process_permission_manifest();
PermissionManifest make_store_permission_manifest();
PermissionManifest make_updater_permission_manifest();

// A command's identifier tail: "set_title" becomes "set-title".
std::string permission_suffix(std::string_view command);

// A rule that allows (or denies) the listed commands and carries nothing else.
PermissionRule allow_rule(std::string_view id, std::span<const std::string_view> commands);
PermissionRule allow_rule(std::string_view id, std::initializer_list<std::string_view> commands);
PermissionRule deny_rule(std::string_view id, std::string_view command);

// Inserts the rule under its own identifier.
void add_rule(PermissionRuleMap& rules, PermissionRule rule);

// The usual pair for one command: "allow-<c>" allowing it and "deny-<c>" denying it.
void add_command_rules(PermissionRuleMap& rules, std::string_view command);

// A named set of permissions: granting `id` grants every member (a rule or another set). The
// default one is the manifest's set named "default".
PermissionGroup permission_group(std::string_view id, std::span<const std::string_view> members);
PermissionGroup permission_group(std::string_view id, std::initializer_list<std::string_view> members);
PermissionGroup default_permission_group(std::span<const std::string_view> members);

// The common manifest form: the default group and the allow/deny pair of every command.
PermissionManifest make_command_manifest(std::span<const std::string_view> commands,
                                         std::span<const std::string_view> defaultMembers);

}  // namespace kestrune
