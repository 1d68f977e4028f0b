// The shipped HTTP client against a local HTTPS server: what comes back, what is sent, and how a
// transfer ends (redirect limit, untrusted certificate, cancel, time limit, proxies).
#include "groups/updater/http/curl_http_client.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <random>
#include <thread>

#include <nlohmann/json.hpp>

#include "http_test_fetch.hpp"
#include "https_test_server.hpp"

namespace kestrune::updater {
namespace {

using kestrune::testing::Fetch;
using kestrune::testing::FetchRecord;
using kestrune::testing::HttpsTestServer;

// Both spellings of each name are listed so that clearing them removes whatever the machine or a
// case set.
constexpr const char* kProxyVariables[] = {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY",
                                           "all_proxy",  "ALL_PROXY",  "no_proxy",    "NO_PROXY"};

std::string random_bytes(std::size_t size) {
  // The fixed seed makes the payload the same on every run; the cast keeps only the low byte of
  // each draw.
  std::mt19937 generator(7);
  std::string bytes(size, '\0');
  for (char& byte : bytes) byte = static_cast<char>(generator());
  return bytes;
}

class CurlHttpClientTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The machine's own proxy settings must not carry these requests elsewhere.
    for (const char* name : kProxyVariables) ::unsetenv(name);
    // Google Test calls this before it builds any fixture, so s_server exists when m_client's
    // initializer reads its CA file.
    s_server = new HttpsTestServer();
    s_payload = random_bytes(300'000);
    s_server->put("payload.bin", s_payload);
    s_server->put("tiny.txt", "tiny");
  }
  static void TearDownTestSuite() {
    delete s_server;
    s_server = nullptr;
  }
  void TearDown() override {
    // Clearing again after each test keeps a proxy setting from one test out of the next.
    for (const char* name : kProxyVariables) ::unsetenv(name);
  }

  static HttpRequest request(const std::string& path) { return HttpRequest{s_server->url(path), {}, {}, {}}; }

  FetchRecord fetch(HttpRequest request) {
    Fetch fetch(*m_client, std::move(request));
    return fetch.finish();
  }

  // How many tunnels the proxy has opened so far.
  std::size_t proxied() {
    // The server lists the tunnels it has opened as a JSON array, so its size is the count. This
    // request goes out with no proxy variables set.
    auto record = fetch(request("proxy-log"));
    if (!record.done || !*record.done) return 0;
    return nlohmann::json::parse(record.body).size();
  }

  static inline HttpsTestServer* s_server = nullptr;
  static inline std::string s_payload;
  // This client trusts the test server's own authority; the one made with no CA file below does
  // not.
  std::shared_ptr<HttpClient> m_client = make_curl_http_client(s_server->ca_file());
};

TEST_F(CurlHttpClientTest, AnswersCarryTheFinalStatusReasonLengthAndBody) {
  struct Case {
    const char* path;
    long status;
    const char* reason;
    std::optional<std::uint64_t> contentLength;
    std::string body;
  };
  const Case cases[] = {
      {"files/payload.bin", 200, "OK", 300'000, s_payload},
      {"chunked/payload.bin", 200, "OK", std::nullopt, s_payload},
      {"empty", 200, "OK", 0, ""},
      {"status/204", 204, "No Content", std::nullopt, ""},
      {"status/404", 404, "Not Found", 10, "status 404"},
      {"status/500", 500, "Internal Server Error", 10, "status 500"},
      // Each redirect has a body of its own; only the final one reaches the handlers.
      {"redirect/10/files/payload.bin", 200, "OK", 300'000, s_payload},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    FetchRecord record = fetch(request(c.path));
    ASSERT_TRUE(record.done.has_value());
    ASSERT_TRUE(record.done->has_value()) << record.done->error();
    EXPECT_EQ(record.doneCalls, 1);
    EXPECT_FALSE(record.callbackAfterDone);
    ASSERT_EQ(record.heads.size(), 1u);
    const HttpResponseHead& head = **record.done;
    EXPECT_EQ(head.status, c.status);
    EXPECT_EQ(head.reason, c.reason);
    EXPECT_EQ(head.contentLength, c.contentLength);
    EXPECT_EQ(record.heads[0].status, head.status);
    EXPECT_EQ(record.heads[0].headers, head.headers);
    // EXPECT_TRUE is used so that a mismatch prints the size, not the 300,000-byte bodies.
    EXPECT_TRUE(record.body == c.body) << "body of " << record.body.size() << " bytes";
    // No chunk arrives for an empty body, and at least one arrives otherwise.
    EXPECT_EQ(record.chunkSizes.empty(), c.body.empty());
    // The handlers run on a thread other than the one that started the transfer.
    EXPECT_NE(record.handlerThread, std::this_thread::get_id());
  }
}

TEST_F(CurlHttpClientTest, HeadersAreSentInOrderWithTheUpdatersUserAgent) {
  HttpRequest echo = request("echo");
  // The empty value checks that a header with no value is still sent.
  echo.headers = {{"Accept", "application/json"}, {"X-First", "1"}, {"X-Empty", ""}, {"x-last", "z"}};
  FetchRecord record = fetch(echo);
  ASSERT_TRUE(record.done && *record.done);
  auto sent = nlohmann::json::parse(record.body)["headers"];
  std::vector<std::string> names;
  int accepts = 0;
  for (const auto& header : sent) {
    std::string name = header[0];
    std::string value = header[1];
    names.push_back(name);
    if (name == "Accept") {
      ++accepts;
      EXPECT_EQ(value, "application/json");
    }
    if (name == "User-Agent") {
      EXPECT_EQ(value, std::string(updater_user_agent()));
    }
    if (name == "X-Empty") {
      EXPECT_EQ(value, "");
    }
  }
  // A single Accept means the request's own value replaced any default rather than being added
  // next to it.
  EXPECT_EQ(accepts, 1);
  auto at = [&](const std::string& name) { return std::ranges::find(names, name) - names.begin(); };
  EXPECT_LT(at("X-First"), at("X-Empty"));
  EXPECT_LT(at("X-Empty"), at("x-last"));
  // find answers names.size() for a missing name, so this proves x-last was sent at all.
  EXPECT_LT(at("x-last"), static_cast<long>(names.size()));
  EXPECT_EQ(updater_user_agent(), "kestrune-updater/1.0.1");
}

TEST_F(CurlHttpClientTest, FailuresEndWithTheClientsTextAndNoHead) {
  struct Case {
    const char* name;
    std::string url;
    bool trustTestAuthority;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string errorStart;
  };
  std::string eleven = s_server->url("redirect/11/files/tiny.txt");
  std::string tiny = s_server->url("files/tiny.txt");
  std::string toHttp = s_server->url("to-http/files/tiny.txt");
  const Case cases[] = {
      {"eleven redirects", eleven, true, {}, "error sending request for url (" + eleven + "): "},
      {"a certificate the system does not trust",
       tiny,
       false,
       {},
       "error sending request for url (" + tiny + "): "},
      {"a scheme other than http(s)",
       "file:///etc/hostname",
       true,
       {},
       "error sending request for url (file:///etc/hostname): "},
      {"nothing listening",
       "https://127.0.0.1:1/",
       true,
       {},
       "error sending request for url (https://127.0.0.1:1/): "},
      {"a header value that would start another header",
       tiny,
       true,
       {{"X-A", "1\r\nX-Injected: 2"}},
       "error sending request for url (" + tiny + "): invalid HTTP header `X-A`"},
      {"a header name with a colon",
       tiny,
       true,
       {{"X-A: b", "1"}},
       "error sending request for url (" + tiny + "): invalid HTTP header"},
      {"a plain http address",
       s_server->plain_url("files/tiny.txt"),
       true,
       {},
       "error sending request for url (" + s_server->plain_url("files/tiny.txt") + "): " + std::string(kOnlyHttps)},
      {"a redirect to plain http",
       toHttp,
       true,
       {},
       "error sending request for url (" + toHttp + "): " + std::string(kOnlyHttps)},
  };
  // Made without the test authority's CA file, so this client rejects the server's certificate.
  auto untrusting = make_curl_http_client();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fetch fetch(c.trustTestAuthority ? *m_client : *untrusting, HttpRequest{c.url, c.headers, {}, {}});
    FetchRecord record = fetch.finish();
    ASSERT_TRUE(record.done.has_value());
    ASSERT_FALSE(record.done->has_value());
    // Only the start is fixed; the rest of the text comes from the client's own error description.
    EXPECT_TRUE(record.done->error().starts_with(c.errorStart)) << record.done->error();
    EXPECT_EQ(record.doneCalls, 1);
    EXPECT_TRUE(record.heads.empty());
    EXPECT_TRUE(record.body.empty());
  }
}

TEST_F(CurlHttpClientTest, ACancelFromAnotherThreadEndsAStalledTransfer) {
  // The server drips one byte now and then for two minutes; only the cancel ends it sooner.
  Fetch fetch(*m_client, request("slow"));
  ASSERT_TRUE(fetch.wait_for_body(10));
  // The cancel comes from a thread of its own, which finishes before the test waits for the end.
  std::thread([&] { fetch.transfer().cancel(); }).join();
  FetchRecord record = fetch.finish();
  ASSERT_TRUE(record.done.has_value());
  ASSERT_FALSE(record.done->has_value());
  EXPECT_EQ(record.done->error(), kTransferCancelled);
  // The head had already arrived before the cancel, and it is not taken back.
  EXPECT_EQ(record.heads.size(), 1u);
  EXPECT_EQ(record.doneCalls, 1);

  fetch.transfer().cancel();  // after the end: nothing happens
}

// Starts a transfer of the slow body and ends the process once its first bytes are in.
[[noreturn]] void exit_during_a_transfer(const HttpRequest& request, const std::string& caFile) {
  auto client = make_curl_http_client(caFile);
  auto firstChunk = std::make_shared<std::promise<void>>();
  auto arrived = firstChunk->get_future();
  auto seen = std::make_shared<std::atomic<bool>>(false);
  HttpHandlers handlers;
  handlers.onChunk = [firstChunk, seen](std::span<const std::uint8_t>) {
    // exchange makes sure set_value runs only for the first chunk, since a second call on the
    // promise would throw.
    if (!seen->exchange(true)) firstChunk->set_value();
    return true;
  };
  handlers.onDone = [](std::expected<HttpResponseHead, std::string> result) {
    std::fprintf(stderr, "DONE %s\n", result ? "with an answer" : result.error().c_str());
  };
  auto transfer = client->get(request, std::move(handlers));
  // At most a minute passes before std::exit(0) runs the process's exit work while the transfer is
  // still going.
  arrived.wait_for(std::chrono::seconds(60));
  std::exit(0);
}

// Regression: a transfer still inside the TLS library while the process ran its exit work could
// turn a clean exit (the relaunch's status 0) into a crash.
TEST_F(CurlHttpClientTest, EndingTheProcessCancelsRunningTransfersAndWaitsForThem) {
  // The threadsafe style starts the test program afresh for the child, rather than forking a
  // process that already runs the server's threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(exit_during_a_transfer(request("slow"), s_server->ca_file()), ::testing::ExitedWithCode(0),
              "DONE the transfer was cancelled");
}

TEST_F(CurlHttpClientTest, AChunkHandlerThatAnswersFalseStopsTheTransfer) {
  // The predicate answers false once 10 bytes are in, and that stop ends the same way as a cancel.
  Fetch fetch(*m_client, request("slow"), [](const std::string& body) { return body.size() < 10; });
  FetchRecord record = fetch.finish();
  ASSERT_TRUE(record.done.has_value());
  ASSERT_FALSE(record.done->has_value());
  EXPECT_EQ(record.done->error(), kTransferCancelled);
}

TEST_F(CurlHttpClientTest, TheTimeLimitEndsATransferThatRunsLonger) {
  HttpRequest slow = request("slow");
  // Two seconds is far shorter than the server's two-minute drip, so the time limit ends the
  // transfer first.
  slow.timeout = std::chrono::milliseconds(2000);
  FetchRecord record = fetch(slow);
  ASSERT_TRUE(record.done.has_value());
  ASSERT_FALSE(record.done->has_value());
  EXPECT_NE(record.done->error().find("timed out"), std::string::npos) << record.done->error();
}

// Regression: a manifest or archive sent a byte at a time kept a check pending for as long as the
// server liked, whatever time limit the page gave.
TEST_F(CurlHttpClientTest, TheLowSpeedLimitEndsADripWhateverTheTimeLimit) {
  // The server's drip is 5 bytes a second.
  auto limited = make_curl_http_client(s_server->ca_file(), LowSpeedLimit{50, std::chrono::seconds(3)});
  // The first value sets no time limit and the second sets the largest one, so only the low-speed
  // rule can end the drip. 5 bytes a second stays below 50 for the 3 seconds the rule allows.
  for (const auto timeout : {std::optional<std::chrono::milliseconds>(), std::optional(std::chrono::milliseconds::max())}) {
    HttpRequest slow = request("slow");
    slow.timeout = timeout;
    Fetch fetch(*limited, slow);
    FetchRecord record = fetch.finish();
    ASSERT_TRUE(record.done.has_value());
    ASSERT_FALSE(record.done->has_value());
    EXPECT_TRUE(record.done->error().starts_with("error reading response body: ")) << record.done->error();
    EXPECT_NE(record.done->error().find("too slow"), std::string::npos) << record.done->error();
    // The head had already arrived, so the slowness is reported as a body error.
    EXPECT_EQ(record.heads.size(), 1u);
  }
}

TEST_F(CurlHttpClientTest, ProxiesComeFromTheEnvironmentOrTheRequest) {
  struct Case {
    const char* name;
    std::vector<std::pair<const char*, std::string>> variables;
    std::optional<std::string> requestProxy;
    bool throughProxy;
  };
  const std::string proxy = s_server->proxy_url();
  // For an https address, https_proxy and all_proxy in either case apply, and http_proxy does not.
  // NO_PROXY or no_proxy naming the host turns the proxy off. A proxy on the request is used even
  // when NO_PROXY names the host.
  const Case cases[] = {
      {"https_proxy", {{"https_proxy", proxy}}, std::nullopt, true},
      {"HTTPS_PROXY", {{"HTTPS_PROXY", proxy}}, std::nullopt, true},
      {"all_proxy", {{"all_proxy", proxy}}, std::nullopt, true},
      {"ALL_PROXY", {{"ALL_PROXY", proxy}}, std::nullopt, true},
      {"NO_PROXY names the host", {{"https_proxy", proxy}, {"NO_PROXY", "127.0.0.1"}}, std::nullopt, false},
      {"http_proxy is for http only", {{"http_proxy", proxy}}, std::nullopt, false},
      {"no_proxy names the host", {{"https_proxy", proxy}, {"no_proxy", "127.0.0.1"}}, std::nullopt, false},
      {"the request's own proxy", {}, proxy, true},
      {"the request's own proxy, though NO_PROXY names the host", {{"NO_PROXY", "127.0.0.1"}}, proxy, true},
      {"no proxy at all", {}, std::nullopt, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The count is read before the variables are set and after they are cleared, so the proxy-log
    // requests never go through the proxy.
    std::size_t before = proxied();
    for (const auto& [name, value] : c.variables) ::setenv(name, value.c_str(), 1);
    HttpRequest tiny = request("files/tiny.txt");
    tiny.proxy = c.requestProxy;
    FetchRecord record = fetch(tiny);
    for (const auto& [name, value] : c.variables) ::unsetenv(name);
    ASSERT_TRUE(record.done && *record.done) << (record.done ? record.done->error() : "no end");
    EXPECT_EQ(record.body, "tiny");
    EXPECT_EQ((*record.done)->status, 200);
    // Each case opens exactly one tunnel when it goes through the proxy and none otherwise.
    EXPECT_EQ(proxied(), before + (c.throughProxy ? 1 : 0));
  }
}

}  // namespace
}  // namespace kestrune::updater
