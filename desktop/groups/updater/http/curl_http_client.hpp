#pragma once
// The HTTP client the updater ships with, on libcurl. Each transfer runs on a thread of its own
// with its own curl multi handle, so a cancel from any thread wakes it at once, and a command
// that waits for the network holds none of the run time's workers.
#include <optional>
#include <string>
#include <string_view>

#include "groups/updater/http/http_client.hpp"

namespace kestrune::updater {

// The update component's own product token, sent as the user agent of every request.
std::string_view updater_user_agent();

// The texts a transfer ends with besides the server's own answer.
inline constexpr std::string_view kTransferCancelled = "the transfer was cancelled";
inline constexpr std::string_view kOnlyHttps = "updates are only fetched over https";

// The proxy a request goes through when it names none, from the environment: HTTPS_PROXY (or
// HTTP_PROXY for an http address), else ALL_PROXY, each in upper or lower case, the upper one
// first; and the hosts that go direct, from NO_PROXY. Empty texts: no proxy, no exceptions.
struct EnvironmentProxy {
  std::string proxy;
  std::string noProxy;
};
EnvironmentProxy proxy_from_environment(std::string_view scheme);

class CurlHttpClient final : public HttpClient {
 public:
  CurlHttpClient(std::optional<std::string> extraCaFile, LowSpeedLimit lowSpeed);
  std::shared_ptr<HttpTransfer> get(HttpRequest request, HttpHandlers handlers) override;

 private:
  std::optional<std::string> m_extraCaFile;
  LowSpeedLimit m_lowSpeed;
};

}  // namespace kestrune::updater
