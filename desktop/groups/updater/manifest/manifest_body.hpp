#pragma once
// A manifest answer's body read as JSON, noting every key that an object gives more than once
// (the JSON value itself keeps only the last), so that the manifest can refuse repeated fields.
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace kestrune::updater {

struct RepeatedKey {
  std::vector<std::string> objectPath;  // keys leading to the object, "[]" for an array step
  std::string key;
};

struct ManifestBody {
  nlohmann::json value;
  nlohmann::ordered_json asReceived;  // the same value with its keys in the order they came
  std::vector<RepeatedKey> repeated;
};

// A manifest is a few kilobytes; a body larger than this is no manifest, and is not read past it.
inline constexpr std::size_t kMaxManifestBytes = 1024 * 1024;
// Arrays and objects nested deeper than this are refused while the body is read, as for call
// bodies, so that no later copy, print or destruction of the value can run out of stack.
inline constexpr std::size_t kMaxManifestDepth = 256;

inline constexpr std::string_view kBodyNotJson = "error decoding response body: ";

// A body that is not JSON, or nests deeper than the limit, fails with "error decoding response
// body: " and the reason.
std::expected<ManifestBody, std::string> decode_manifest_body(std::string_view body);

// The text a manifest body too large to read ends the check with.
std::string manifest_too_large();

}  // namespace kestrune::updater
