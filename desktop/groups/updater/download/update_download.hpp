#pragma once
// Fetching an update's archive into a staged file, telling the page how it goes: "Started" with
// the first chunk, "Progress" for every chunk, "Finished" when the body has ended. Like the
// check, it holds no thread while it waits, and like the check it never reads past a cap.
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "groups/updater/download/staged_archive.hpp"
#include "groups/updater/http/http_client.hpp"
#include "groups/updater/http/request_headers.hpp"

namespace kestrune::updater {

// An application folder with everything in it is far smaller; a body past this is no update.
inline constexpr std::uint64_t kMaxArchiveBytes = std::uint64_t{1} << 30;

struct DownloadRequest {
  std::string url;
  HeaderList headers;
  std::optional<std::chrono::milliseconds> timeout;
  std::optional<std::string> proxy;
  // Where the archive is staged (beside it); none: the system's temporary folder.
  std::optional<std::filesystem::path> applicationFolder;
  std::uint64_t maxBytes = kMaxArchiveBytes;  // a test seam; the program keeps the cap above
};

using DownloadResult = std::expected<std::shared_ptr<StagedArchive>, std::string>;

class DownloadRun {
 public:
  virtual ~DownloadRun() = default;
  virtual void cancel() = 0;
};

// `onEvent` runs on the client's thread, in order; `done` runs once, through `post`.
std::shared_ptr<DownloadRun> start_update_download(std::shared_ptr<HttpClient> client, DownloadRequest request,
                                                   std::function<void(nlohmann::ordered_json)> onEvent, Post post,
                                                   std::function<void(DownloadResult)> done);

// "`Download request failed with status: 404 Not Found`": the code's own reason phrase, or for
// a code without one the server's.
std::string download_status_failure(long status, std::string_view reason);

// The text a download ends with when the archive is larger than `maxBytes`.
std::string archive_too_large(std::uint64_t maxBytes);

}  // namespace kestrune::updater
