/*
 * Drives one archive download. start_update_download stages a file, then UpdateDownload gives the
 * HTTP client three handlers that keep the object alive through shared_from_this. onHead records
 * the response head and may refuse the body early. onChunk appends each chunk to the staged file
 * under the size cap and emits events. onDone turns the head, any refusal and the transfer result
 * into one DownloadResult, which is posted to `done`. The mutex guards the head and the refusal.
 */
#include "groups/updater/download/update_download.hpp"

#include <map>
#include <mutex>
#include <utility>

#include "groups/updater/download/download_events.hpp"
#include "groups/updater/http/cancellable_transfer.hpp"

namespace kestrune::updater {
namespace {

// Every status code with a registered reason phrase, and the one well-known joke.
std::string_view standard_reason(long status) {
  // Used by download_status_failure; a code missing from this table falls back to the server's own
  // reason phrase.
  static const std::map<long, std::string_view> reasons = {
      {100, "Continue"},
      {101, "Switching Protocols"},
      {102, "Processing"},
      {103, "Early Hints"},
      {200, "OK"},
      {201, "Created"},
      {202, "Accepted"},
      {203, "Non-Authoritative Information"},
      {204, "No Content"},
      {205, "Reset Content"},
      {206, "Partial Content"},
      {207, "Multi-Status"},
      {208, "Already Reported"},
      {226, "IM Used"},
      {300, "Multiple Choices"},
      {301, "Moved Permanently"},
      {302, "Found"},
      {303, "See Other"},
      {304, "Not Modified"},
      {305, "Use Proxy"},
      {307, "Temporary Redirect"},
      {308, "Permanent Redirect"},
      {400, "Bad Request"},
      {401, "Unauthorized"},
      {402, "Payment Required"},
      {403, "Forbidden"},
      {404, "Not Found"},
      {405, "Method Not Allowed"},
      {406, "Not Acceptable"},
      {407, "Proxy Authentication Required"},
      {408, "Request Timeout"},
      {409, "Conflict"},
      {410, "Gone"},
      {411, "Length Required"},
      {412, "Precondition Failed"},
      {413, "Payload Too Large"},
      {414, "URI Too Long"},
      {415, "Unsupported Media Type"},
      {416, "Range Not Satisfiable"},
      {417, "Expectation Failed"},
      {418, "I'm a teapot"},
      {421, "Misdirected Request"},
      {422, "Unprocessable Entity"},
      {423, "Locked"},
      {424, "Failed Dependency"},
      {425, "Too Early"},
      {426, "Upgrade Required"},
      {428, "Precondition Required"},
      {429, "Too Many Requests"},
      {431, "Request Header Fields Too Large"},
      {451, "Unavailable For Legal Reasons"},
      {500, "Internal Server Error"},
      {501, "Not Implemented"},
      {502, "Bad Gateway"},
      {503, "Service Unavailable"},
      {504, "Gateway Timeout"},
      {505, "HTTP Version Not Supported"},
      {506, "Variant Also Negotiates"},
      {507, "Insufficient Storage"},
      {508, "Loop Detected"},
      {510, "Not Extended"},
      {511, "Network Authentication Required"},
  };
  // An unknown code gives an empty view, which the caller reads as having no standard phrase.
  const auto found = reasons.find(status);
  return found != reasons.end() ? found->second : std::string_view();
}

// A download that never started has nothing to stop.
struct NothingToCancel final : DownloadRun {
  // Returned when staging fails, so the caller still gets an object it can call cancel on.
  void cancel() override {}
};

class UpdateDownload final : public DownloadRun, public std::enable_shared_from_this<UpdateDownload> {
 public:
  UpdateDownload(std::shared_ptr<StagedArchive> staged, std::uint64_t maxBytes,
                 std::function<void(nlohmann::ordered_json)> onEvent, Post post, std::function<void(DownloadResult)> done)
      : m_onEvent(std::move(onEvent)),
        m_post(std::move(post)),
        m_done(std::move(done)),
        m_staged(std::move(staged)),
        m_maxBytes(maxBytes) {}

  void start(HttpClient& client, DownloadRequest request) {
    HttpRequest http{std::move(request.url), with_default_accept(std::move(request.headers), "application/octet-stream"),
                     request.timeout, std::move(request.proxy)};
    HttpHandlers handlers;
    // Each handler holds a shared_ptr to this object, so the object lives as long as the client
    // keeps the handlers.
    handlers.onHead = [self = shared_from_this()](const HttpResponseHead& head) {
      std::lock_guard lock(self->m_mutex);
      self->m_head = head;
      // An archive announced larger than the cap is refused before any of it is taken.
      if (head.succeeded() && head.contentLength && *head.contentLength > self->m_maxBytes) {
        self->m_refusal = archive_too_large(self->m_maxBytes);
      }
    };
    handlers.onChunk = [self = shared_from_this()](std::span<const std::uint8_t> chunk) { return self->take(chunk); };
    handlers.onDone = [self = shared_from_this()](std::expected<HttpResponseHead, std::string> result) {
      self->ended(std::move(result));
    };
    // hold stops the transfer at once if cancel was called before the client returned it.
    m_transfer.hold(client.get(std::move(http), std::move(handlers)));
  }

  void cancel() override { m_transfer.cancel(); }

 private:
  // Runs on the client's one thread, the only one that writes the staged file, so the writing
  // needs no lock (and a cancel never waits for the disk).
  bool take(std::span<const std::uint8_t> chunk) {
    std::optional<std::uint64_t> announced;
    {
      std::lock_guard lock(m_mutex);
      // A chunk is refused while no head is recorded, when the status did not succeed, or once any
      // refusal is set; returning false stops the transfer.
      if (!m_head || !m_head->succeeded() || m_refusal) return false;
      if (chunk.empty()) return true;
      // Written as a subtraction so nothing can overflow; the staged size never passes m_maxBytes,
      // because every appended chunk passed this check. Example: with a cap of 100 and 90 bytes
      // staged, a 20-byte chunk exceeds the 10 left and is refused.
      if (chunk.size() > m_maxBytes - m_staged->size()) {
        m_refusal = archive_too_large(m_maxBytes);
        return false;
      }
      // The announced length is copied under the lock for the Started event that is sent after the
      // write.
      if (!m_started) announced = m_head->contentLength;
    }
    // The append runs outside the lock, so the disk write never holds the mutex.
    if (auto written = m_staged->append(chunk); !written) {
      std::lock_guard lock(m_mutex);
      m_refusal = "error writing the update archive: " + written.error();
      return false;
    }
    // Started goes out once, ahead of the first chunk's Progress, and only after that chunk has
    // been written.
    const bool first = !std::exchange(m_started, true);
    if (first) m_onEvent(started_event(announced));
    m_onEvent(progress_event(chunk.size()));
    return true;
  }

  void ended(std::expected<HttpResponseHead, std::string> result) {
    std::optional<HttpResponseHead> head;
    std::optional<std::string> refusal;
    {
      std::lock_guard lock(m_mutex);
      // Copies are taken under the lock, so the checks below work on a fixed snapshot.
      head = m_head;
      refusal = m_refusal;
    }
    m_transfer.release();
    // If onHead never received a head, the head carried by a successful result is used instead.
    if (result && !head) head = *result;
    DownloadResult outcome;
    // Order of precedence: a failing status beats a refusal, and a refusal beats the transfer's
    // own error, so a refused chunk reports the refusal's text rather than a cancellation. The
    // file is closed only when none of these apply.
    if (head && !head->succeeded()) {
      outcome = std::unexpected(download_status_failure(head->status, head->reason));
    } else if (refusal) {
      outcome = std::unexpected(*refusal);
    } else if (!result) {
      outcome = std::unexpected(result.error());
    } else if (auto closed = m_staged->close(); !closed) {
      outcome = std::unexpected("error writing the update archive: " + closed.error());
    } else {
      m_onEvent(finished_event());
      outcome = m_staged;
    }
    // A staged file that is not handed on goes with the last reference to it.
    m_staged.reset();
    // done is moved into the posted task, so it runs on whatever thread post chooses, not on the
    // client's thread.
    m_post([done = std::move(m_done), outcome = std::move(outcome)]() mutable { done(std::move(outcome)); });
  }

  std::function<void(nlohmann::ordered_json)> m_onEvent;
  Post m_post;
  std::function<void(DownloadResult)> m_done;
  std::mutex m_mutex;
  std::optional<HttpResponseHead> m_head;
  std::shared_ptr<StagedArchive> m_staged;
  const std::uint64_t m_maxBytes;
  std::optional<std::string> m_refusal;  // why the body was not taken whole
  bool m_started = false;                 // the client's thread alone
  CancellableTransfer m_transfer;
};

}  // namespace

std::string download_status_failure(long status, std::string_view reason) {
  const std::string_view standard = standard_reason(status);
  // Example: 404 with the server's text "Nope" gives "`Download request failed with status: 404
  // Not Found`". A code of 599 with "Odd" ends in "599 Odd`", and an empty reason adds neither a
  // space nor a phrase.
  const std::string phrase(standard.empty() ? reason : standard);
  return "`Download request failed with status: " + std::to_string(status) + (phrase.empty() ? "" : " " + phrase) + "`";
}

std::string archive_too_large(std::uint64_t maxBytes) {
  // A cap that is a whole number of MiB is shown in MiB: the default of 1 << 30 gives "1024 MiB",
  // while 1000000 gives "1000000 bytes".
  const std::string size = maxBytes % (1 << 20) == 0 ? std::to_string(maxBytes >> 20) + " MiB"
                                                     : std::to_string(maxBytes) + " bytes";
  return "error reading response body: the update archive is larger than " + size + ", more than any update";
}

std::shared_ptr<DownloadRun> start_update_download(std::shared_ptr<HttpClient> client, DownloadRequest request,
                                                   std::function<void(nlohmann::ordered_json)> onEvent, Post post,
                                                   std::function<void(DownloadResult)> done) {
  // Staging happens before any request, so a folder that cannot be made fails without touching the
  // network.
  auto staged = StagedArchive::create(request.applicationFolder);
  if (!staged) {
    const std::string failure = "error writing the update archive: " + staged.error();
    // The failure still goes through post, like every other outcome, and the returned object's
    // cancel does nothing.
    post([done = std::move(done), failure] { done(std::unexpected(failure)); });
    return std::make_shared<NothingToCancel>();
  }
  // The unique_ptr becomes a shared_ptr so a successful result can share the staged file with the
  // caller.
  auto download = std::make_shared<UpdateDownload>(std::shared_ptr<StagedArchive>(std::move(*staged)),
                                                    request.maxBytes, std::move(onEvent), std::move(post),
                                                    std::move(done));
  download->start(*client, std::move(request));
  return download;
}

}  // namespace kestrune::updater
