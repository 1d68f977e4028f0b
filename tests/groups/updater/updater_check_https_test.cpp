// The update check over real HTTPS: the shipped libcurl client against the local test server,
// through the updater group as the shell runs it — statuses, redirects, proxies, time limit and
// certificates as a real release server and network give them.
#include <gtest/gtest.h>

#include <cstdlib>

#include "groups/updater/curl_http_client.hpp"
#include "groups/updater/platform_keys.hpp"
#include "groups/updater/updater_group.hpp"
#include "http_test_fetch.hpp"
#include "https_test_server.hpp"
#include "shell/shell_fixture.hpp"
#include "updater_test_support.hpp"

namespace kestrune::updater {
namespace {

using kestrune::testing::Fetch;
using kestrune::testing::HttpsTestServer;
using wickmere::Json;

constexpr const char* kProxyVariables[] = {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY",
                                           "all_proxy",  "ALL_PROXY",  "no_proxy",    "NO_PROXY"};

class UpdaterCheckOverHttps : public wickmere::testing::ShellFixture {
 protected:
  static void SetUpTestSuite() {
    for (const char* name : kProxyVariables) ::unsetenv(name);
    s_server = new HttpsTestServer();
    const std::string platform = std::string(kSystemName) + "-" + std::string(kArchitecture) + "-app";
    const Json manifest = {
        {"version", "1.0.2"},
        {"notes", "Faster lists"},
        {"pub_date", "2026-03-01T10:00:00Z"},
        {"platforms",
         {{platform, {{"url", s_server->url("files/Kestrune.tar.gz")}, {"signature", "c2ln"}}}}}};
    s_server->put("latest.json", manifest.dump());
    s_server->put("not-json.txt", "<html>a release page, not a manifest</html>");
  }
  static void TearDownTestSuite() {
    delete s_server;
    s_server = nullptr;
  }
  void TearDown() override {
    for (const char* name : kProxyVariables) ::unsetenv(name);
  }

  // Checks with the shipped client (trusting the test authority, or only the system's) against
  // the given endpoints.
  std::optional<wickmere::CallAnswer> check(const std::vector<std::string>& endpoints, const Json& arguments,
                                            bool trustTestAuthority) {
    UpdaterSeams seams;
    seams.client = trustTestAuthority ? make_curl_http_client(s_server->ca_file()) : make_curl_http_client();
    seams.privileged = make_pkexec_replacement();
    seams.executablePath = m_apps / "Kestrune.app/Contents/MacOS/kestrune";
    Json urls = Json::array();
    for (const auto& endpoint : endpoints) urls.push_back(s_server->url(endpoint));
    seams.settings = Json{{"endpoints", urls}, {"pubkey", "unused by a check"}};
    build({make_updater_group(std::move(seams))});
    return send(call("plugin:updater|check", arguments));
  }

  // How many tunnels the proxy has opened so far.
  static std::size_t proxied() {
    auto client = make_curl_http_client(s_server->ca_file());
    Fetch fetch(*client, HttpRequest{s_server->url("proxy-log"), {}, {}, {}});
    auto record = fetch.finish();
    return record.done && *record.done ? Json::parse(record.body).size() : 0;
  }

  static inline HttpsTestServer* s_server = nullptr;
  testing::TempFolder m_apps;
};

TEST_F(UpdaterCheckOverHttps, AnswersAsTheServerAndTheNetworkDecide) {
  enum class Expect { Update, Nothing, Error };
  struct Case {
    const char* name;
    std::vector<std::string> endpoints;
    Json arguments;
    std::vector<std::pair<const char*, std::string>> variables;
    bool trustTestAuthority;
    Expect expect;
    std::string error;  // the exact text; its start when it ends in "…", a part when it also starts so
    bool throughProxy;
  };
  const std::string proxy = s_server->proxy_url();
  const std::string elevenRedirects = s_server->url("redirect/11/files/latest.json");
  const Case cases[] = {
      {"a manifest", {"files/latest.json"}, Json::object(), {}, true, Expect::Update, "", false},
      {"a manifest sent chunked",
       {"chunked/latest.json"},
       Json::object(),
       {},
       true,
       Expect::Update,
       "",
       false},
      {"three redirects",
       {"redirect/3/files/latest.json"},
       Json::object(),
       {},
       true,
       Expect::Update,
       "",
       false},
      {"eleven redirects",
       {"redirect/11/files/latest.json"},
       Json::object(),
       {},
       true,
       Expect::Error,
       "error sending request for url (" + elevenRedirects + "): …",
       false},
      {"204", {"status/204"}, Json::object(), {}, true, Expect::Nothing, "", false},
      {"404 from the only endpoint",
       {"status/404"},
       Json::object(),
       {},
       true,
       Expect::Error,
       "Could not fetch a valid release JSON from the remote",
       false},
      {"404, then a manifest",
       {"status/404", "files/latest.json"},
       Json::object(),
       {},
       true,
       Expect::Update,
       "",
       false},
      {"500, then 204", {"status/500", "status/204"}, Json::object(), {}, true, Expect::Nothing, "", false},
      {"a body that is not JSON",
       {"files/not-json.txt", "files/latest.json"},
       Json::object(),
       {},
       true,
       Expect::Error,
       "error decoding response body: …",
       false},
      {"a certificate the system does not trust",
       {"files/latest.json"},
       Json::object(),
       {},
       false,
       Expect::Error,
       "error sending request for url (" + s_server->url("files/latest.json") + "): …",
       false},
      {"https_proxy",
       {"files/latest.json"},
       Json::object(),
       {{"https_proxy", proxy}},
       true,
       Expect::Update,
       "",
       true},
      {"HTTPS_PROXY",
       {"files/latest.json"},
       Json::object(),
       {{"HTTPS_PROXY", proxy}},
       true,
       Expect::Update,
       "",
       true},
      {"ALL_PROXY",
       {"files/latest.json"},
       Json::object(),
       {{"ALL_PROXY", proxy}},
       true,
       Expect::Update,
       "",
       true},
      {"NO_PROXY names the host",
       {"files/latest.json"},
       Json::object(),
       {{"https_proxy", proxy}, {"NO_PROXY", "127.0.0.1"}},
       true,
       Expect::Update,
       "",
       false},
      {"the check's own proxy",
       {"files/latest.json"},
       Json{{"proxy", proxy}},
       {},
       true,
       Expect::Update,
       "",
       true},
      {"the check's time limit",
       {"slow"},
       Json{{"timeout", 2000}},
       {},
       true,
       Expect::Error,
       "…timed out…",
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t before = proxied();
    for (const auto& [name, value] : c.variables) ::setenv(name, value.c_str(), 1);
    const auto answer = check(c.endpoints, c.arguments, c.trustTestAuthority);
    for (const auto& [name, value] : c.variables) ::unsetenv(name);
    ASSERT_TRUE(answer.has_value());
    const Json body = body_of(answer);
    switch (c.expect) {
      case Expect::Update:
        ASSERT_TRUE(answer->ok) << body;
        EXPECT_EQ(body["version"], "1.0.2");
        EXPECT_EQ(body["currentVersion"], "1.0.1");
        EXPECT_EQ(body["body"], "Faster lists");
        break;
      case Expect::Nothing:
        EXPECT_TRUE(answer->ok) << body;
        EXPECT_EQ(body, Json(nullptr));
        break;
      case Expect::Error:
        ASSERT_FALSE(answer->ok) << body;
        ASSERT_TRUE(body.is_string()) << body;
        if (c.error.starts_with("…") && c.error.ends_with("…")) {
          const std::string part = c.error.substr(3, c.error.size() - 6);
          EXPECT_NE(body.get<std::string>().find(part), std::string::npos) << body;
        } else if (c.error.ends_with("…")) {
          const std::string start = c.error.substr(0, c.error.size() - std::string("…").size());
          EXPECT_TRUE(body.get<std::string>().starts_with(start)) << body;
        } else {
          EXPECT_EQ(body, c.error);
        }
        break;
    }
    EXPECT_EQ(proxied(), before + (c.throughProxy ? 1 : 0));
  }
}

}  // namespace
}  // namespace kestrune::updater
