#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace kestrune {

struct PermissionRule {
  std::string permissionId;
  std::vector<std::string> allowCommands;
  std::vector<std::string> denyCommands;
  std::optional<std::vector<nlohmann::json>> scopeAllow;
  std::optional<std::vector<nlohmann::json>> scopeDeny;
  std::optional<std::vector<std::uint8_t>> targetPlatforms;
  std::optional<std::string> description;
  std::optional<std::uint64_t> version;
};

struct PermissionGroup {
  std::string groupId;
  std::vector<std::string> memberIds;
  std::string description;
};

// Maps compare keys byte by byte (std::string's own order), so "allow-…" precedes "deny-…".
struct PermissionManifest {
  std::optional<PermissionGroup> defaultSet;
  std::map<std::string, PermissionRule, std::less<>> permissionRules;
  std::map<std::string, PermissionGroup, std::less<>> permissionGroups;
  std::optional<nlohmann::json> globalScopeSchema;
};

using ManifestMap = std::map<std::string, PermissionManifest, std::less<>>;

// The fifteen compiled-in manifests: "core", the nine "core:…" ones and the five groups'.
ManifestMap make_permission_manifests();

}  // namespace kestrune
