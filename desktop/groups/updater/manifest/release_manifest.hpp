#pragma once
// The release manifest ("latest.json"): the offered version, its notes and publication time,
// and where each platform's archive and signature are.
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "context/semantic_version.hpp"
#include "groups/updater/manifest/manifest_body.hpp"
#include "groups/updater/manifest/rfc3339_time.hpp"

namespace kestrune::updater {

struct PlatformEntry {
  std::string url;
  std::string signature;
};

struct ReleaseManifest {
  SemanticVersion version;
  std::optional<std::string> notes;
  std::optional<Rfc3339Time> pubDate;
  // Absent when the manifest has no `platforms`; the top-level `url` and `signature` then serve.
  std::optional<std::map<std::string, PlatformEntry, std::less<>>> platforms;
  std::optional<PlatformEntry> topLevel;
  nlohmann::ordered_json raw;  // as received, keys in their order
};

std::expected<ReleaseManifest, std::string> read_release_manifest(const ManifestBody& body);

// The first of `keys` that the manifest has an entry for. With `targetGiven` the one key is the
// check's own target, which changes the text of the failure.
std::expected<std::pair<std::string, PlatformEntry>, std::string> find_platform_entry(
    const ReleaseManifest& manifest, const std::vector<std::string>& keys, bool targetGiven);

// Whether the offered version is an update for the running one. A downgrade (or any other
// difference, build metadata included) counts only when allowed.
inline bool offers_update(const SemanticVersion& current, const SemanticVersion& offered, bool allowDowngrades) {
  return allowDowngrades ? !(offered == current) : offered > current;
}

}  // namespace kestrune::updater
