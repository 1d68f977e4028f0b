/*
 * Turns a decoded ManifestBody into a ReleaseManifest, checking its rules in a fixed order and
 * returning the text of the first one that fails. Repeated keys are looked up in body.repeated
 * before a value's shape is checked, because the JSON value keeps only the last copy of a repeated
 * key. A manifest gives either a platforms map, where each entry needs url and signature, or
 * top-level url and signature. find_platform_entry then picks an entry by trying keys in order.
 */
#include "groups/updater/manifest/release_manifest.hpp"

#include <algorithm>

#include "groups/updater/http/web_address.hpp"

namespace kestrune::updater {
namespace {

using Json = nlohmann::json;

// Names a value's type for error texts, with scalars shown as JSON: 5 gives "integer `5`", and
// "abc" gives string "abc" with dump's quotes. Objects and any other kind fall to "map".
std::string describe(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return "boolean `" + value.dump() + "`";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
      return "integer `" + value.dump() + "`";
    case Json::value_t::number_float:
      return "floating point `" + value.dump() + "`";
    case Json::value_t::string:
      return "string " + value.dump();
    case Json::value_t::array:
      return "sequence";
    default:
      return "map";
  }
}

std::string invalid_type(const Json& value, std::string_view expected) {
  return "invalid type: " + describe(value) + ", expected " + std::string(expected);
}

std::string duplicate(std::string_view field) { return "duplicate field `" + std::string(field) + "`"; }
std::string missing(std::string_view field) { return "missing field `" + std::string(field) + "`"; }

// A repeated key that the reader knows (unknown ones are ignored like their values).
std::optional<std::string> repeated_field(const ManifestBody& body, const std::vector<std::string>& path,
                                          std::initializer_list<std::string_view> fields) {
  // Only an exact path match counts, and the first matching entry of body.repeated decides which
  // field is named.
  for (const auto& repeated : body.repeated) {
    if (repeated.objectPath == path && std::find(fields.begin(), fields.end(), repeated.key) != fields.end()) {
      return repeated.key;
    }
  }
  return std::nullopt;
}

// An optional text: absent and null are none.
std::expected<std::optional<std::string>, std::string> optional_text(const Json& object, std::string_view key) {
  const auto found = object.find(key);
  // A key whose value is null counts as absent, so "notes": null equals no notes; a number or an
  // object fails as an invalid type.
  if (found == object.end() || found->is_null()) return std::optional<std::string>();
  if (!found->is_string()) return std::unexpected(invalid_type(*found, "a string"));
  return std::optional(found->get<std::string>());
}

// The stored URL is the text parse_web_address returns, and an unparsable URL fails the whole
// manifest.
std::expected<std::string, std::string> address_text(const std::string& text) {
  auto address = parse_web_address(text);
  if (!address) return std::unexpected(address.error());
  return address->text;
}

std::expected<PlatformEntry, std::string> read_platform_entry(const ManifestBody& body, const std::string& key,
                                                              const Json& value) {
  // Repeats inside this entry are checked first, on the path {"platforms", key}, so a duplicate
  // url is reported even when the entry is not an object.
  if (auto repeated = repeated_field(body, {"platforms", key}, {"url", "signature"})) {
    return std::unexpected(duplicate(*repeated));
  }
  if (!value.is_object()) return std::unexpected(invalid_type(value, "struct ReleaseManifestPlatform"));
  const auto url = value.find("url");
  if (url == value.end()) return std::unexpected(missing("url"));
  if (!url->is_string()) return std::unexpected(invalid_type(*url, "a string"));
  const auto signature = value.find("signature");
  if (signature == value.end()) return std::unexpected(missing("signature"));
  if (!signature->is_string()) return std::unexpected(invalid_type(*signature, "a string"));
  auto address = address_text(url->get<std::string>());
  if (!address) return std::unexpected(address.error());
  return PlatformEntry{*address, signature->get<std::string>()};
}

// Each key is JSON-quoted, so {"linux-x86_64", "linux"} becomes ["linux-x86_64", "linux"].
std::string quoted_list(const std::vector<std::string>& keys) {
  std::string list = "[";
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (i > 0) list += ", ";
    list += Json(keys[i]).dump();
  }
  return list + "]";
}

}  // namespace

std::expected<ReleaseManifest, std::string> read_release_manifest(const ManifestBody& body) {
  const Json& value = body.value;
  if (auto repeated = repeated_field(body, {}, {"version", "name", "notes", "pub_date", "platforms", "url", "signature"})) {
    // A repeated name is reported as version because both spell the same field.
    return std::unexpected(duplicate(*repeated == "name" ? "version" : *repeated));
  }
  if (!value.is_object()) return std::unexpected(invalid_type(value, "struct RemoteRelease"));

  ReleaseManifest manifest;
  manifest.raw = body.asReceived;

  // `name` is another spelling of `version`; giving both is giving the field twice.
  const bool hasVersion = value.contains("version");
  const bool hasName = value.contains("name");
  if (hasVersion && hasName) return std::unexpected(duplicate("version"));
  if (!hasVersion && !hasName) return std::unexpected(missing("version"));
  const Json& version = hasVersion ? value.at("version") : value.at("name");
  if (!version.is_string()) return std::unexpected(invalid_type(version, "a string"));
  std::string_view versionText = version.get_ref<const std::string&>();
  // Strips every leading v: "v1.2.3" gives "1.2.3", and "vv1.0.0" gives "1.0.0". The min keeps
  // remove_prefix within the size when the text is all v's, because find_first_not_of then returns
  // npos.
  versionText.remove_prefix(std::min(versionText.find_first_not_of('v'), versionText.size()));
  auto parsed = SemanticVersion::parse(versionText);
  if (!parsed) return std::unexpected(parsed.error());
  manifest.version = std::move(*parsed);

  auto notes = optional_text(value, "notes");
  if (!notes) return std::unexpected(notes.error());
  manifest.notes = std::move(*notes);

  auto pubDate = optional_text(value, "pub_date");
  if (!pubDate) return std::unexpected(pubDate.error());
  if (*pubDate) {
    auto time = Rfc3339Time::parse(**pubDate);
    if (!time) return std::unexpected("invalid value for `pub_date`: " + time.error());
    manifest.pubDate = *time;
  }

  // A null platforms counts as absent, so the top-level url and signature are then required.
  if (const auto platforms = value.find("platforms"); platforms != value.end() && !platforms->is_null()) {
    if (!platforms->is_object()) return std::unexpected(invalid_type(*platforms, "a map"));
    manifest.platforms.emplace();
    // Entries are read in the order nlohmann::json's object holds them, and the first failing
    // entry ends the read.
    for (const auto& [key, entryValue] : platforms->items()) {
      auto entry = read_platform_entry(body, key, entryValue);
      if (!entry) return std::unexpected(entry.error());
      manifest.platforms->emplace(key, std::move(*entry));
    }
  }

  // Both are type-checked even when platforms is present, so a top-level url of the wrong type
  // fails a manifest that would not use it.
  auto url = optional_text(value, "url");
  if (!url) return std::unexpected(url.error());
  auto signature = optional_text(value, "signature");
  if (!signature) return std::unexpected(signature.error());
  if (!manifest.platforms) {
    if (!*url) return std::unexpected("the `url` field was not set on the updater response");
    if (!*signature) return std::unexpected("the `signature` field was not set on the updater response");
    auto address = address_text(**url);
    if (!address) return std::unexpected(address.error());
    manifest.topLevel = PlatformEntry{*address, **signature};
  }
  return manifest;
}

std::expected<std::pair<std::string, PlatformEntry>, std::string> find_platform_entry(
    const ReleaseManifest& manifest, const std::vector<std::string>& keys, bool targetGiven) {
  for (const auto& key : keys) {
    // Without platforms the first key takes the top-level entry, so the record's platformKey is
    // keys[0].
    if (!manifest.platforms) return std::pair(key, *manifest.topLevel);
    if (const auto found = manifest.platforms->find(key); found != manifest.platforms->end()) {
      return std::pair(key, found->second);
    }
  }
  if (targetGiven) {
    return std::unexpected("the platform `" + keys.front() + "` was not found in the response `platforms` object");
  }
  return std::unexpected("None of the fallback platforms `" + quoted_list(keys) +
                         "` were found in the response `platforms` object");
}

}  // namespace kestrune::updater
