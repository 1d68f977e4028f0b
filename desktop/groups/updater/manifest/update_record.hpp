#pragma once
// An update found by a check, with everything its download and installation need: what was
// offered, where its archive and signature are, and the check's own request settings.
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "context/semantic_version.hpp"
#include "groups/updater/http/request_headers.hpp"
#include "groups/updater/manifest/rfc3339_time.hpp"

namespace kestrune::updater {

struct UpdateRecord {
  SemanticVersion currentVersion;
  SemanticVersion version;
  std::optional<Rfc3339Time> date;
  std::optional<std::string> notes;
  nlohmann::ordered_json rawJson;  // the manifest as received
  std::string downloadUrl;
  std::string signature;
  std::string platformKey;
  HeaderList headers;
  std::optional<std::chrono::milliseconds> timeout;
  std::optional<std::string> proxy;
  // None when the program does not run from an application folder; installing then refuses.
  std::optional<std::filesystem::path> applicationFolder;
};

}  // namespace kestrune::updater
