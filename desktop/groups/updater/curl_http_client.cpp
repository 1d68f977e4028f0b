/*
 * Runs HTTP GET requests with libcurl, each on its own detached thread that drives a multi handle
 * until the transfer ends, fails or is cancelled. CurlHttpClient::get returns a CurlTransfer, the
 * cancel handle the caller keeps, and starts run_transfer, which calls perform and then onDone
 * with its result. Inside perform, curl's callbacks feed header lines to an HttpHeadReader, give
 * onHead the head once (before the first body chunk, or at the end when there is none) and stream
 * chunks to onChunk. A cancel sets an atomic flag that the callbacks and the loop check, and wakes
 * the poll so it is seen at once.
 */
#include "groups/updater/curl_http_client.hpp"

#include <atomic>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "groups/updater/curl_handles.hpp"
#include "groups/updater/http_head_reader.hpp"

namespace kestrune::updater {
namespace {

constexpr long kMaxRedirects = 10;

void init_curl_once() {
  static std::once_flag once;
  // curl_global_init must run before any handle is made; call_once makes it run once for the
  // process, from whichever client is built first.
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

class CurlTransfer final : public HttpTransfer {
 public:
  // The flag is set before taking the lock, so the callbacks see it even while no multi handle is
  // attached; the mutex keeps the handle from being freed between the null check and the wakeup,
  // which ends a poll that could otherwise wait up to a second.
  void cancel() override {
    m_cancelled.store(true);
    std::lock_guard lock(m_wakeMutex);
    if (m_multi != nullptr) curl_multi_wakeup(m_multi);
  }
  bool cancelled() const { return m_cancelled.load(); }

  // The multi handle a cancel wakes; none once the transfer's handles are being freed.
  void attach(CURLM* multi) {
    std::lock_guard lock(m_wakeMutex);
    m_multi = multi;
  }

 private:
  std::atomic<bool> m_cancelled{false};
  std::mutex m_wakeMutex;
  // Guarded by m_wakeMutex; null before the transfer is added and after perform stops polling.
  CURLM* m_multi = nullptr;
};

// What the transfer thread keeps while curl calls back into it.
struct TransferRun {
  CurlTransfer& transfer;
  HttpHandlers& handlers;
  HttpHeadReader reader;
  bool headSent = false;
  // Set when onChunk returned false, so the outcome is reported as a cancel rather than as an
  // error.
  bool stoppedByHandler = false;
  // The text of an exception caught from a handler; it is reported ahead of curl's own error.
  std::optional<std::string> handlerError;

  void send_head() {
    if (headSent) return;
    headSent = true;
    if (handlers.onHead) handlers.onHead(reader.head());
  }
};

// Returning the full byte count tells curl to go on; any other count would fail the transfer.
std::size_t on_header_line(char* data, std::size_t size, std::size_t count, void* user) {
  auto& run = *static_cast<TransferRun*>(user);
  run.reader.add_line(std::string_view(data, size * count));
  return size * count;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto& run = *static_cast<TransferRun*>(user);
  std::size_t length = size * count;
  // A write error stops curl at once; perform reports it as a cancel because the flag is checked
  // before curl's code.
  if (run.transfer.cancelled()) return CURL_WRITEFUNC_ERROR;
  // Nothing thrown may unwind through libcurl's C frames.
  try {
    run.send_head();
    if (run.handlers.onChunk &&
        !run.handlers.onChunk(std::span(reinterpret_cast<const std::uint8_t*>(data), length))) {
      run.stoppedByHandler = true;
      return CURL_WRITEFUNC_ERROR;
    }
  } catch (const std::exception& error) {
    run.handlerError = error.what();
    return CURL_WRITEFUNC_ERROR;
  } catch (...) {
    run.handlerError = "unknown error";
    return CURL_WRITEFUNC_ERROR;
  }
  return length;
}

int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  // Curl calls this regularly even while no data flows, so a cancel also ends a stalled
  // connection; a nonzero return aborts the transfer.
  return static_cast<TransferRun*>(user)->transfer.cancelled() ? 1 : 0;
}

// Header lines are handed to curl as text; a line break inside one would start a header (or a
// request) the caller never wrote.
bool header_is_safe(const std::pair<std::string, std::string>& header) {
  auto clean = [](std::string_view text) {
    return text.find_first_of("\r\n", 0) == std::string_view::npos &&
           text.find('\0') == std::string_view::npos;
  };
  // The name must not be empty or hold a colon, space or tab, so "Name: value" splits where the
  // caller meant.
  return !header.first.empty() && header.first.find_first_of(": \t") == std::string::npos &&
         clean(header.first) && clean(header.second);
}

std::expected<CurlList, std::string> header_list(
    const std::vector<std::pair<std::string, std::string>>& headers) {
  CurlList list;
  for (const auto& header : headers) {
    if (!header_is_safe(header)) return std::unexpected("invalid HTTP header `" + header.first + "`");
    // "Name;" is curl's way of sending a header with an empty value.
    std::string line = header.second.empty() ? header.first + ";" : header.first + ": " + header.second;
    // curl_slist_append returns the list's head, the same pointer once the list has one, or null
    // leaving the list as it was; releasing first keeps reset from freeing the head it is handed.
    curl_slist* longer = curl_slist_append(list.get(), line.c_str());
    if (longer == nullptr) return std::unexpected(std::string("out of memory"));
    (void)list.release();
    list.reset(longer);
  }
  return list;
}

std::string failure_text(const TransferRun& run, const std::string& url, CURLcode code, const char* detail) {
  // Curl's error buffer is used when it holds text, as it is more specific than the generic text
  // for the code.
  std::string reason = detail[0] != '\0' ? detail : curl_easy_strerror(code);
  if (run.headSent) return "error reading response body: " + reason;
  return "error sending request for url (" + url + "): " + reason;
}

std::expected<HttpResponseHead, std::string> perform(CurlTransfer& transfer, const HttpRequest& request,
                                                     HttpHandlers& handlers,
                                                     const std::optional<std::string>& extraCaFile) {
  auto sending = [&](std::string reason) {
    return std::unexpected("error sending request for url (" + request.url + "): " + reason);
  };
  auto headers = header_list(request.headers);
  if (!headers) return sending(headers.error());
  CurlEasy easy(curl_easy_init());
  CurlMulti multi(curl_multi_init());
  if (!easy || !multi) return sending("the transfer could not be set up");

  TransferRun run{transfer, handlers, {}, false, false, std::nullopt};
  // Zero-filled, so a first byte of zero means curl wrote no message.
  char detail[CURL_ERROR_SIZE] = {};
  CURL* e = easy.get();
  curl_easy_setopt(e, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
  // Only http and https, for the first URL and every redirect, so a redirect cannot switch to
  // another scheme.
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(e, CURLOPT_MAXREDIRS, kMaxRedirects);
  curl_easy_setopt(e, CURLOPT_USERAGENT, updater_user_agent().data());
  curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers->get());
  // Keeps curl from using signals for its timeouts, which is needed when it runs outside the main
  // thread.
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
  // The extra file adds to the system's trust: the system's certificate folder stays in use.
  if (extraCaFile) curl_easy_setopt(e, CURLOPT_CAINFO, extraCaFile->c_str());
  if (request.proxy) curl_easy_setopt(e, CURLOPT_PROXY, request.proxy->c_str());
  // A proxy's CONNECT reply is not passed to on_header_line, so the reader sees only the server's
  // head.
  curl_easy_setopt(e, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  if (request.timeout) {
    // curl reads 0 as "no limit"; a limit of nothing at all still ends the transfer.
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, std::max<long>(1, static_cast<long>(request.timeout->count())));
  }
  curl_easy_setopt(e, CURLOPT_ERRORBUFFER, detail);
  curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, on_header_line);
  curl_easy_setopt(e, CURLOPT_HEADERDATA, &run);
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, &run);
  curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, on_progress);
  curl_easy_setopt(e, CURLOPT_XFERINFODATA, &run);
  // Without this curl never calls the progress function.
  curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);

  if (curl_multi_add_handle(multi.get(), e) != CURLM_OK) return sending("the transfer could not be started");
  // Attached only once added, so a wakeup always reaches a multi handle with the transfer in it; a
  // cancel before this is caught by the loop's check.
  transfer.attach(multi.get());
  std::optional<CURLcode> finished;
  std::optional<std::string> loopError;
  while (!transfer.cancelled()) {
    int running = 0;
    CURLMcode step = curl_multi_perform(multi.get(), &running);
    if (step == CURLM_OK && running == 0) {
      int left = 0;
      while (CURLMsg* message = curl_multi_info_read(multi.get(), &left)) {
        if (message->msg == CURLMSG_DONE) finished = message->data.result;
      }
      // The loop ends even without a done message; finished then stays empty and is reported as
      // CURLE_FAILED_INIT.
      break;
    }
    // Waits for socket activity, a wakeup from cancel, or at most 1000 ms, then performs again.
    if (step == CURLM_OK) step = curl_multi_poll(multi.get(), nullptr, 0, 1000, nullptr);
    if (step != CURLM_OK) {
      loopError = curl_multi_strerror(step);
      break;
    }
  }
  // Detached before removal, so a later cancel no longer touches handles about to be freed.
  transfer.attach(nullptr);
  curl_multi_remove_handle(multi.get(), e);

  if (finished == CURLE_OK && !run.stoppedByHandler) {
    try {
      // Sends the head now when the body was empty; an onHead that throws turns the success into a
      // handler failure.
      run.send_head();
    } catch (const std::exception& error) {
      run.handlerError = error.what();
    }
    if (!run.handlerError) return run.reader.head();
  }
  if (run.handlerError) return std::unexpected("the transfer's handler failed: " + *run.handlerError);
  if (transfer.cancelled() || run.stoppedByHandler) return std::unexpected(std::string(kTransferCancelled));
  if (loopError)
    return std::unexpected(failure_text(run, request.url, CURLE_FAILED_INIT, loopError->c_str()));
  // For a timed-out request, finished holds CURLE_OPERATION_TIMEDOUT and, with headSent false, the
  // text reads "error sending request for url (...): " followed by curl's detail.
  return std::unexpected(failure_text(run, request.url, finished.value_or(CURLE_FAILED_INIT), detail));
}

void run_transfer(const std::shared_ptr<CurlTransfer>& transfer, const HttpRequest& request,
                  HttpHandlers& handlers, const std::optional<std::string>& extraCaFile) {
  // Every curl handle is gone before onDone runs, so a caller that ends the process as soon as
  // it has the answer leaves this thread nothing of libcurl's to touch.
  auto result = perform(*transfer, request, handlers, extraCaFile);
  if (!handlers.onDone) return;
  try {
    handlers.onDone(std::move(result));
  } catch (...) {
    // onDone is the last call; there is no one left to tell.
  }
}

}  // namespace

// The version joins the literal at compile time, so the view ends in a zero byte and its data()
// can be handed to curl as a C string.
std::string_view updater_user_agent() { return "kestrune-updater/" KESTRUNE_VERSION; }

CurlHttpClient::CurlHttpClient(std::optional<std::string> extraCaFile)
    : m_extraCaFile(std::move(extraCaFile)) {
  init_curl_once();
}

std::shared_ptr<HttpTransfer> CurlHttpClient::get(HttpRequest request, HttpHandlers handlers) {
  auto transfer = std::make_shared<CurlTransfer>();
  // One copy of the handlers, shared by the thread and by the failure path below.
  auto shared = std::make_shared<HttpHandlers>(std::move(handlers));
  try {
    // The thread holds its own copies of everything it uses and is detached, so get returns at
    // once; the returned transfer still cancels it.
    std::thread([transfer, request = std::move(request), shared, extraCaFile = m_extraCaFile] {
      run_transfer(transfer, request, *shared, extraCaFile);
    }).detach();
  } catch (const std::system_error& error) {
    // When no thread can be started, onDone runs here on the caller's thread.
    if (shared->onDone)
      shared->onDone(std::unexpected(std::string("cannot start a transfer: ") + error.what()));
  }
  return transfer;
}

std::shared_ptr<HttpClient> make_curl_http_client(std::optional<std::string> extraCaFile) {
  return std::make_shared<CurlHttpClient>(std::move(extraCaFile));
}

}  // namespace kestrune::updater
