#pragma once
// The HTTP client the updater ships with, on libcurl. Each transfer runs on a thread of its own
// with its own curl multi handle, so a cancel from any thread wakes it at once, and a command
// that waits for the network holds none of the run time's workers.
#include <optional>
#include <string>
#include <string_view>

#include "groups/updater/http_client.hpp"

namespace kestrune::updater {

// The update component's own product token, sent as the user agent of every request.
std::string_view updater_user_agent();

// The texts a transfer ends with besides the server's own answer.
inline constexpr std::string_view kTransferCancelled = "the transfer was cancelled";

class CurlHttpClient final : public HttpClient {
 public:
  explicit CurlHttpClient(std::optional<std::string> extraCaFile);
  std::shared_ptr<HttpTransfer> get(HttpRequest request, HttpHandlers handlers) override;

 private:
  std::optional<std::string> m_extraCaFile;
};

}  // namespace kestrune::updater
