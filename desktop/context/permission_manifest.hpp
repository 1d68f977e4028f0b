#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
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
using PermissionRuleMap = std::map<std::string, PermissionRule, std::less<>>;
using PermissionGroupMap = std::map<std::string, PermissionGroup, std::less<>>;

struct PermissionManifest {
  std::optional<PermissionGroup> defaultSet;
  PermissionRuleMap permissionRules;
  PermissionGroupMap permissionGroups;
  std::optional<nlohmann::json> globalScopeSchema;
};

using ManifestMap = std::map<std::string, PermissionManifest, std::less<>>;

// Insert into a manifest map, a rule map or a group map: a new key is added in key order; a key
// already present keeps its stored key object, takes the new value and hands the old one back.
template <class Map>
std::optional<typename Map::mapped_type> permission_map_insert(Map& map, std::string key,
                                                               typename Map::mapped_type value) {
  auto it = map.lower_bound(key);
  if (it != map.end() && it->first == key) {
    return std::exchange(it->second, std::move(value));
  }
  map.emplace_hint(it, std::move(key), std::move(value));
  return std::nullopt;
}

// The compiled-in manifests: "core", its "core:…" ones and one for each command group.
ManifestMap make_permission_manifests();

}  // namespace kestrune
