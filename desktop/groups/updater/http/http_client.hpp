#pragma once
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace kestrune::updater {
struct HttpRequest {
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;  // sent in this order
  std::optional<std::chrono::milliseconds> timeout;          // whole transfer; longer than the client can wait: its longest
  std::optional<std::string> proxy;  // none: from ALL_PROXY, HTTPS_PROXY and NO_PROXY (either case)
};
struct HttpResponseHead {
  long status = 0;
  std::string reason;                                          // reason phrase ("Not Found"); may be empty (HTTP/2)
  std::vector<std::pair<std::string, std::string>> headers;    // names lower-case
  std::optional<std::uint64_t> contentLength;
  // A 2xx status: the server answered the request itself.
  bool succeeded() const { return status >= 200 && status <= 299; }
};
struct HttpHandlers {
  std::function<void(const HttpResponseHead&)> onHead;  // once: the final response's head, before any of its body
  std::function<bool(std::span<const std::uint8_t>)> onChunk;             // each body chunk; false stops the transfer
  std::function<void(std::expected<HttpResponseHead, std::string>)> onDone;  // exactly once, last
};
// Runs work away from the HTTP client's thread (the shell's run time).
using Post = std::function<void(std::function<void()>)>;
class HttpTransfer { public: virtual ~HttpTransfer() = default; virtual void cancel() = 0; };  // any thread; onDone then comes soon with an error
class HttpClient {
 public:
  virtual ~HttpClient() = default;
  // Starts a GET and returns at once; handlers run on the client's own thread(s), never on a run-time worker,
  // so a command waiting for the network holds no worker. HTTPS only (a redirect to anything else is refused),
  // TLS with the system trust store, a user agent of the update component's own product token, at most 10
  // redirects, proxies from the environment, and the low-speed limit below.
  virtual std::shared_ptr<HttpTransfer> get(HttpRequest request, HttpHandlers handlers) = 0;
};

// A transfer that delivers fewer than `bytesPerSecond` for `period` ends with an error, whatever
// time limit the request has: a server that drips a byte now and then, or never answers at all,
// never holds a check or a download open. Making the connection has a limit of its own (30 s).
struct LowSpeedLimit {
  long bytesPerSecond = 100;
  std::chrono::seconds period{30};
};

// The shipped client. `extraCaFile` (a CA that only the test's client trusts) and `lowSpeed` are test seams;
// the program sets neither.
std::shared_ptr<HttpClient> make_curl_http_client(std::optional<std::string> extraCaFile = std::nullopt,
                                                  LowSpeedLimit lowSpeed = {});
}
