/*
 * Downloads an update archive into memory through an HttpClient, turning the client's callbacks
 * into page events and a single result. UpdateDownload keeps the response head, the body bytes and
 * the transfer under one mutex. The client calls onHead, onChunk and onDone on its own thread,
 * while cancel may arrive from another. Each handler holds a shared_ptr to the download, which
 * keeps it alive for as long as the client holds the handlers. The result reaches `done` through
 * `post`.
 */
#include "groups/updater/update_download.hpp"

#include <map>
#include <mutex>

#include "groups/updater/download_events.hpp"

namespace kestrune::updater {
namespace {

bool is_success(long status) { return status >= 200 && status <= 299; }

std::string standard_reason(long status) {
  static const std::map<long, std::string_view> reasons = {
      {300, "Multiple Choices"}, {301, "Moved Permanently"}, {302, "Found"}, {303, "See Other"},
      {304, "Not Modified"}, {307, "Temporary Redirect"}, {308, "Permanent Redirect"}, {400, "Bad Request"},
      {401, "Unauthorized"}, {403, "Forbidden"}, {404, "Not Found"}, {405, "Method Not Allowed"},
      {406, "Not Acceptable"}, {408, "Request Timeout"}, {410, "Gone"}, {429, "Too Many Requests"},
      {500, "Internal Server Error"}, {501, "Not Implemented"}, {502, "Bad Gateway"},
      {503, "Service Unavailable"}, {504, "Gateway Timeout"}};
  const auto found = reasons.find(status);
  return found != reasons.end() ? std::string(found->second) : std::string();
}

// enable_shared_from_this lets start give each handler an owning pointer, so the object must be
// made by make_shared, as start_update_download does.
class UpdateDownload final : public DownloadRun, public std::enable_shared_from_this<UpdateDownload> {
 public:
  UpdateDownload(std::function<void(nlohmann::ordered_json)> onEvent, Post post, std::function<void(DownloadResult)> done)
      : m_onEvent(std::move(onEvent)), m_post(std::move(post)), m_done(std::move(done)) {}

  void start(HttpClient& client, DownloadRequest request) {
    HttpRequest http{std::move(request.url), with_default_accept(std::move(request.headers), "application/octet-stream"),
                     request.timeout, std::move(request.proxy)};
    HttpHandlers handlers;
    handlers.onHead = [self = shared_from_this()](const HttpResponseHead& head) {
      std::lock_guard lock(self->m_mutex);
      self->m_head = head;
    };
    handlers.onChunk = [self = shared_from_this()](std::span<const std::uint8_t> chunk) { return self->take(chunk); };
    handlers.onDone = [self = shared_from_this()](std::expected<HttpResponseHead, std::string> result) {
      self->ended(std::move(result));
    };
    auto transfer = client.get(std::move(http), std::move(handlers));
    // A cancel that arrived while client.get ran found no transfer to stop, so it is replayed here
    // once the transfer is stored. The lock is dropped first so that the transfer's cancel runs
    // without m_mutex held.
    std::unique_lock lock(m_mutex);
    m_transfer = std::move(transfer);
    if (m_cancelled && m_transfer) {
      auto cancelling = m_transfer;
      lock.unlock();
      cancelling->cancel();
    }
  }

  void cancel() override {
    std::shared_ptr<HttpTransfer> transfer;
    {
      std::lock_guard lock(m_mutex);
      m_cancelled = true;
      transfer = m_transfer;
    }
    if (transfer) transfer->cancel();
  }

 private:
  bool take(std::span<const std::uint8_t> chunk) {
    std::optional<std::uint64_t> announced;
    bool first = false;
    {
      std::lock_guard lock(m_mutex);
      // A chunk that comes with no head yet, or with a non-2xx status, is refused with false and
      // is never stored or reported as progress.
      if (!m_head || !is_success(m_head->status)) return false;
      // Empty chunks are accepted, but they neither mark the start nor send an event.
      if (chunk.empty()) return true;
      first = !m_started;
      m_started = true;
      // The announced length is read once, from the head in place when the first non-empty chunk
      // arrives.
      if (first) announced = announced_length(m_head->headers);
      m_bytes.insert(m_bytes.end(), chunk.begin(), chunk.end());
    }
    // Events are sent after the lock is dropped, so the event handler runs without m_mutex held.
    if (first) m_onEvent(started_event(announced));
    m_onEvent(progress_event(chunk.size()));
    return true;
  }

  void ended(std::expected<HttpResponseHead, std::string> result) {
    std::optional<HttpResponseHead> head;
    {
      std::lock_guard lock(m_mutex);
      head = m_head;
      m_transfer.reset();
    }
    // When onHead never ran, the head carried by the final result decides the status.
    if (result && !head) head = *result;
    DownloadResult outcome;
    // A non-2xx status wins over a transport error, so a 404 is reported as a status failure
    // rather than as the error that ended the transfer.
    if (head && !is_success(head->status)) {
      outcome = std::unexpected(download_status_failure(head->status, head->reason));
    } else if (!result) {
      outcome = std::unexpected(result.error());
    } else {
      m_onEvent(finished_event());
      std::lock_guard lock(m_mutex);
      outcome = std::move(m_bytes);
    }
    // done is moved into the posted task, so it runs there and not on the client's thread.
    m_post([done = std::move(m_done), outcome = std::move(outcome)]() mutable { done(std::move(outcome)); });
  }

  std::function<void(nlohmann::ordered_json)> m_onEvent;
  Post m_post;
  std::function<void(DownloadResult)> m_done;
  std::mutex m_mutex;
  std::optional<HttpResponseHead> m_head;
  std::vector<std::uint8_t> m_bytes;
  bool m_started = false;
  bool m_cancelled = false;
  std::shared_ptr<HttpTransfer> m_transfer;
};

}  // namespace

std::string download_status_failure(long status, std::string_view reason) {
  const std::string phrase = reason.empty() ? standard_reason(status) : std::string(reason);
  // Example: status 503 with an empty reason gives "Download request failed with status: 503
  // Service Unavailable"; a code missing from the table, such as 418, ends right after the number.
  return "`Download request failed with status: " + std::to_string(status) + (phrase.empty() ? "" : " " + phrase) + "`";
}

std::shared_ptr<DownloadRun> start_update_download(std::shared_ptr<HttpClient> client, DownloadRequest request,
                                                   std::function<void(nlohmann::ordered_json)> onEvent, Post post,
                                                   std::function<void(DownloadResult)> done) {
  auto download = std::make_shared<UpdateDownload>(std::move(onEvent), std::move(post), std::move(done));
  download->start(*client, std::move(request));
  return download;
}

}  // namespace kestrune::updater
