#pragma once
// A check for an update: each endpoint in turn until one yields a manifest (204: no update at
// once), then the platform entry and the version decision. It runs on the HTTP client's
// callbacks and holds no thread while it waits; the answer's work is posted back to the caller.
#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "context/semantic_version.hpp"
#include "groups/updater/http/http_client.hpp"
#include "groups/updater/http/request_headers.hpp"
#include "groups/updater/manifest/update_record.hpp"

namespace kestrune::updater {

inline constexpr std::string_view kNoEndpoints = "Updater does not have any endpoints set.";
inline constexpr std::string_view kNoValidManifest = "Could not fetch a valid release JSON from the remote";

struct CheckOptions {
  HeaderList headers;
  std::optional<std::chrono::milliseconds> timeout;
  std::optional<std::string> proxy;
  std::optional<std::string> target;
  bool allowDowngrades = false;
};

struct CheckRequest {
  std::vector<std::string> endpoints;
  SemanticVersion currentVersion;
  CheckOptions options;
  std::optional<std::filesystem::path> applicationFolder;
};

// None: no update is offered.
using CheckResult = std::expected<std::optional<UpdateRecord>, std::string>;
class CheckRun {
 public:
  virtual ~CheckRun() = default;
  // Ends the wait soon; the check then answers with an error.
  virtual void cancel() = 0;
};

// `done` runs exactly once: at once when the check cannot start, else through `post`.
std::shared_ptr<CheckRun> start_manifest_check(std::shared_ptr<HttpClient> client, CheckRequest request, Post post,
                                               std::function<void(CheckResult)> done);

}  // namespace kestrune::updater
