#pragma once
// Fetching an update's archive into memory, telling the page how it goes: "Started" with the
// first chunk, "Progress" for every chunk, "Finished" when the body has ended. Like the check,
// it holds no thread while it waits.
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "groups/updater/http_client.hpp"
#include "groups/updater/manifest_check.hpp"
#include "groups/updater/request_headers.hpp"

namespace kestrune::updater {

struct DownloadRequest {
  std::string url;
  HeaderList headers;
  std::optional<std::chrono::milliseconds> timeout;
  std::optional<std::string> proxy;
};

using DownloadResult = std::expected<std::vector<std::uint8_t>, std::string>;

class DownloadRun {
 public:
  virtual ~DownloadRun() = default;
  virtual void cancel() = 0;
};

// `onEvent` runs on the client's thread, in order; `done` runs once, through `post`.
std::shared_ptr<DownloadRun> start_update_download(std::shared_ptr<HttpClient> client, DownloadRequest request,
                                                   std::function<void(nlohmann::ordered_json)> onEvent, Post post,
                                                   std::function<void(DownloadResult)> done);

// "`Download request failed with status: 404 Not Found`"; a missing reason phrase (HTTP/2) is
// filled in from the status code.
std::string download_status_failure(long status, std::string_view reason);

}  // namespace kestrune::updater
