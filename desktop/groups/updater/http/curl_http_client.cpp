#include "groups/updater/http/curl_http_client.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <exception>
#include <initializer_list>
#include <limits>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "groups/updater/http/curl_handles.hpp"
#include "groups/updater/http/http_head_reader.hpp"

namespace kestrune::updater {
namespace {

constexpr long kMaxRedirects = 10;
// How long making a connection (TLS included) may take, whatever the request's time limit.
constexpr long kConnectLimitSeconds = 30;
// The longest time limit libcurl takes, in milliseconds.
constexpr long long kLongestTimeout = std::numeric_limits<long>::max();
// How long the end of the process waits for cancelled transfers to let go of libcurl.
constexpr std::chrono::seconds kExitDrainLimit{3};

class CurlTransfer;

// The transfers whose threads still run. When the process ends, they are cancelled and the exit
// waits (a little) for their threads to leave libcurl: the TLS library frees its state at exit,
// and a thread still inside it would turn a clean exit into a crash.
class LiveTransfers {
 public:
  // Never destroyed, so it is still there while the process ends.
  static LiveTransfers& instance() {
    static auto* live = new LiveTransfers();
    return *live;
  }

  void started(const std::shared_ptr<CurlTransfer>& transfer) {
    std::lock_guard lock(m_mutex);
    std::erase_if(m_transfers, [](const auto& weak) { return weak.expired(); });
    m_transfers.push_back(transfer);
    ++m_running;
  }
  void ended() {
    std::lock_guard lock(m_mutex);
    --m_running;
    m_changed.notify_all();
  }
  void cancel_and_wait(std::chrono::milliseconds limit);

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::vector<std::weak_ptr<CurlTransfer>> m_transfers;
  int m_running = 0;
};

void init_curl_once() {
  static std::once_flag once;
  std::call_once(once, [] {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    // Registered after libcurl (and the TLS library under it) set up their own exit work, so it
    // runs before theirs.
    std::atexit([] { LiveTransfers::instance().cancel_and_wait(kExitDrainLimit); });
  });
}

class CurlTransfer final : public HttpTransfer {
 public:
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
  CURLM* m_multi = nullptr;
};

void LiveTransfers::cancel_and_wait(std::chrono::milliseconds limit) {
  std::vector<std::shared_ptr<CurlTransfer>> running;
  {
    std::lock_guard lock(m_mutex);
    for (const auto& weak : m_transfers) {
      if (auto transfer = weak.lock()) running.push_back(std::move(transfer));
    }
  }
  for (const auto& transfer : running) transfer->cancel();
  std::unique_lock lock(m_mutex);
  m_changed.wait_for(lock, limit, [&] { return m_running == 0; });
}

// What the transfer thread keeps while curl calls back into it.
struct TransferRun {
  CurlTransfer& transfer;
  HttpHandlers& handlers;
  HttpHeadReader reader;
  bool headSent = false;
  bool stoppedByHandler = false;
  std::optional<std::string> handlerError;

  void send_head() {
    if (headSent) return;
    headSent = true;
    if (handlers.onHead) handlers.onHead(reader.head());
  }
};

// The head goes to the handler as soon as the final response's head has ended, so that a caller
// can refuse a body (by its status or announced length) before any of it arrives.
std::size_t on_header_line(char* data, std::size_t size, std::size_t count, void* user) {
  auto& run = *static_cast<TransferRun*>(user);
  if (run.transfer.cancelled()) return 0;
  if (!run.reader.add_line(std::string_view(data, size * count))) return size * count;
  // Nothing thrown may unwind through libcurl's C frames.
  try {
    run.send_head();
  } catch (const std::exception& error) {
    run.handlerError = error.what();
    return 0;
  } catch (...) {
    run.handlerError = "unknown error";
    return 0;
  }
  return size * count;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto& run = *static_cast<TransferRun*>(user);
  std::size_t length = size * count;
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
  return static_cast<TransferRun*>(user)->transfer.cancelled() ? 1 : 0;
}

// Header lines are handed to curl as text; a line break inside one would start a header (or a
// request) the caller never wrote.
bool header_is_safe(const std::pair<std::string, std::string>& header) {
  auto clean = [](std::string_view text) {
    return text.find_first_of("\r\n", 0) == std::string_view::npos &&
           text.find('\0') == std::string_view::npos;
  };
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
    curl_slist* longer = curl_slist_append(list.get(), line.c_str());
    if (longer == nullptr) return std::unexpected(std::string("out of memory"));
    (void)list.release();
    list.reset(longer);
  }
  return list;
}

std::string failure_text(const TransferRun& run, const std::string& url, CURLcode code, const char* detail) {
  std::string reason = detail[0] != '\0' ? detail : curl_easy_strerror(code);
  // A plain-text address, or a redirect to one, is refused before anything is sent to it.
  if (code == CURLE_UNSUPPORTED_PROTOCOL) reason = std::string(kOnlyHttps) + " (" + reason + ")";
  if (run.headSent) return "error reading response body: " + reason;
  return "error sending request for url (" + url + "): " + reason;
}

std::string_view scheme_of(std::string_view url) {
  const auto colon = url.find(':');
  return colon == std::string_view::npos ? std::string_view() : url.substr(0, colon);
}

std::expected<HttpResponseHead, std::string> perform(CurlTransfer& transfer, const HttpRequest& request,
                                                     HttpHandlers& handlers,
                                                     const std::optional<std::string>& extraCaFile,
                                                     const LowSpeedLimit& lowSpeed) {
  auto sending = [&](std::string reason) {
    return std::unexpected("error sending request for url (" + request.url + "): " + reason);
  };
  auto headers = header_list(request.headers);
  if (!headers) return sending(headers.error());
  CurlEasy easy(curl_easy_init());
  CurlMulti multi(curl_multi_init());
  if (!easy || !multi) return sending("the transfer could not be set up");

  TransferRun run{transfer, handlers, {}, false, false, std::nullopt};
  char detail[CURL_ERROR_SIZE] = {};
  CURL* e = easy.get();
  curl_easy_setopt(e, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
  // Nothing of an update travels in plain text: neither the first address nor any redirect.
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(e, CURLOPT_MAXREDIRS, kMaxRedirects);
  curl_easy_setopt(e, CURLOPT_USERAGENT, updater_user_agent().data());
  curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers->get());
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
  // The extra file adds to the system's trust: the system's certificate folder stays in use.
  if (extraCaFile) curl_easy_setopt(e, CURLOPT_CAINFO, extraCaFile->c_str());
  // The proxy is decided here rather than by curl's own reading of the environment, which
  // skips the upper-case spelling for some schemes and lets NO_PROXY bypass a proxy the request
  // named itself. An empty text tells curl: no proxy, no exceptions.
  const EnvironmentProxy proxy =
      request.proxy ? EnvironmentProxy{*request.proxy, ""} : proxy_from_environment(scheme_of(request.url));
  curl_easy_setopt(e, CURLOPT_PROXY, proxy.proxy.c_str());
  curl_easy_setopt(e, CURLOPT_NOPROXY, proxy.noProxy.c_str());
  curl_easy_setopt(e, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  if (request.timeout) {
    // curl reads 0 as "no limit"; a limit of nothing at all still ends the transfer. A limit
    // longer than curl can hold is its longest, not a wrapped-around one.
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS,
                     static_cast<long>(std::clamp<long long>(request.timeout->count(), 1, kLongestTimeout)));
  }
  curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, lowSpeed.bytesPerSecond);
  curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, static_cast<long>(lowSpeed.period.count()));
  curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT, kConnectLimitSeconds);
  curl_easy_setopt(e, CURLOPT_ERRORBUFFER, detail);
  curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, on_header_line);
  curl_easy_setopt(e, CURLOPT_HEADERDATA, &run);
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, &run);
  curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, on_progress);
  curl_easy_setopt(e, CURLOPT_XFERINFODATA, &run);
  curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);

  if (curl_multi_add_handle(multi.get(), e) != CURLM_OK) return sending("the transfer could not be started");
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
      break;
    }
    if (step == CURLM_OK) step = curl_multi_poll(multi.get(), nullptr, 0, 1000, nullptr);
    if (step != CURLM_OK) {
      loopError = curl_multi_strerror(step);
      break;
    }
  }
  transfer.attach(nullptr);
  curl_multi_remove_handle(multi.get(), e);

  if (finished == CURLE_OK && !run.stoppedByHandler) {
    try {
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
  return std::unexpected(failure_text(run, request.url, finished.value_or(CURLE_FAILED_INIT), detail));
}

void run_transfer(const std::shared_ptr<CurlTransfer>& transfer, const HttpRequest& request,
                  HttpHandlers& handlers, const std::optional<std::string>& extraCaFile,
                  const LowSpeedLimit& lowSpeed) {
  // Every curl handle is gone before onDone runs, so a caller that ends the process as soon as
  // it has the answer leaves this thread nothing of libcurl's to touch.
  auto result = perform(*transfer, request, handlers, extraCaFile, lowSpeed);
  if (!handlers.onDone) return;
  try {
    handlers.onDone(std::move(result));
  } catch (...) {
    // onDone is the last call; there is no one left to tell.
  }
}

}  // namespace

std::string_view updater_user_agent() { return "kestrune-updater/" KESTRUNE_VERSION; }

EnvironmentProxy proxy_from_environment(std::string_view scheme) {
  auto variable = [](std::initializer_list<const char*> names) {
    for (const char* name : names) {
      const char* value = std::getenv(name);
      if (value != nullptr && value[0] != '\0') return std::string(value);
    }
    return std::string();
  };
  EnvironmentProxy found;
  found.proxy = scheme == "https" ? variable({"HTTPS_PROXY", "https_proxy"})
                : scheme == "http" ? variable({"HTTP_PROXY", "http_proxy"})
                                   : std::string();
  if (found.proxy.empty()) found.proxy = variable({"ALL_PROXY", "all_proxy"});
  found.noProxy = variable({"NO_PROXY", "no_proxy"});
  return found;
}

CurlHttpClient::CurlHttpClient(std::optional<std::string> extraCaFile, LowSpeedLimit lowSpeed)
    : m_extraCaFile(std::move(extraCaFile)), m_lowSpeed(lowSpeed) {
  init_curl_once();
}

std::shared_ptr<HttpTransfer> CurlHttpClient::get(HttpRequest request, HttpHandlers handlers) {
  auto transfer = std::make_shared<CurlTransfer>();
  auto shared = std::make_shared<HttpHandlers>(std::move(handlers));
  LiveTransfers::instance().started(transfer);
  try {
    std::thread([transfer, request = std::move(request), shared, extraCaFile = m_extraCaFile,
                 lowSpeed = m_lowSpeed] {
      run_transfer(transfer, request, *shared, extraCaFile, lowSpeed);
      LiveTransfers::instance().ended();
    }).detach();
  } catch (const std::system_error& error) {
    LiveTransfers::instance().ended();
    if (shared->onDone)
      shared->onDone(std::unexpected(std::string("cannot start a transfer: ") + error.what()));
  }
  return transfer;
}

std::shared_ptr<HttpClient> make_curl_http_client(std::optional<std::string> extraCaFile, LowSpeedLimit lowSpeed) {
  return std::make_shared<CurlHttpClient>(std::move(extraCaFile), lowSpeed);
}

}  // namespace kestrune::updater
