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
  std::vector<RepeatedKey> repeated;
};

// A body that is not JSON fails with "error decoding response body: " and the reason.
std::expected<ManifestBody, std::string> decode_manifest_body(std::string_view body);

}  // namespace kestrune::updater
