// The update check and download over real HTTPS: the shipped libcurl client against the local
// test server, through the updater group as the shell runs it — statuses, redirects, proxies,
// time limit and certificates as a real release server and network give them, and what a
// hostile server or network can try.
#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>

#include "groups/updater/http/curl_http_client.hpp"
#include "groups/updater/manifest/manifest_body.hpp"
#include "system/platform_keys.hpp"
#include "groups/updater/download/staged_archive.hpp"
#include "groups/updater/download/update_download.hpp"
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

// Every proxy variable in both spellings; the suite clears them before it starts and after each
// test, so a proxy in the runner's environment or one left by a case never reaches another check
// (libcurl reads these variables itself).
constexpr const char* kProxyVariables[] = {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY",
                                           "all_proxy",  "ALL_PROXY",  "no_proxy",    "NO_PROXY"};

// One HTTPS server is shared by the whole suite; each check builds a new shell around the updater
// group, whose application folder lives in a temporary folder of its own.
class UpdaterCheckOverHttps : public wickmere::testing::ShellFixture {
 protected:
  static void SetUpTestSuite() {
    // These are cleared before the server starts, so none of the suite's own requests are routed
    // by the runner's environment.
    for (const char* name : kProxyVariables) ::unsetenv(name);
    s_server = new HttpsTestServer();
    // The manifest must list this machine under this key for a check to find the update; the
    // hostile-server test builds its offer with the same key.
    const std::string platform = std::string(system::kSystemName) + "-" + std::string(system::kArchitecture) + "-app";
    const Json manifest = {
        {"version", "1.0.2"},
        {"notes", "Faster lists"},
        {"pub_date", "2026-03-01T10:00:00Z"},
        {"platforms",
         {{platform, {{"url", s_server->url("files/Kestrune.tar.gz")}, {"signature", "c2ln"}}}}}};
    // This is stored once; the cases reach it under path prefixes such as files/, chunked/,
    // redirect/N/files/ and delayed/files/, which, as the cases show, change only how the server
    // delivers it.
    s_server->put("latest.json", manifest.dump());
    // An HTML page fetched without error, so the check has to fail when it decodes the body; the
    // case "a body that is not JSON" shows this ends the check even though a good endpoint comes
    // after it.
    s_server->put("not-json.txt", "<html>a release page, not a manifest</html>");
  }
  static void TearDownTestSuite() {
    delete s_server;
    s_server = nullptr;
  }
  // Each case unsets its own variables, but a failed ASSERT leaves the test early, so this clears
  // whatever is left.
  void TearDown() override {
    for (const char* name : kProxyVariables) ::unsetenv(name);
  }

  // Checks with the shipped client (trusting the test authority, or only the system's) against
  // the given endpoints.
  std::optional<wickmere::CallAnswer> check(const std::vector<std::string>& endpoints, const Json& arguments,
                                            bool trustTestAuthority, UpdaterSeams seams = {},
                                            const std::string& pubkey = "unused by a check") {
    // A client passed in by the caller, such as the hostile test's slow-speed client, is kept;
    // otherwise trustTestAuthority picks between trusting the server's authority file and the
    // system store alone, which rejects the test certificate.
    if (!seams.client) {
      seams.client = trustTestAuthority ? make_curl_http_client(s_server->ca_file()) : make_curl_http_client();
    }
    // The executable sits inside m_app's Contents/MacOS, so the updater sees a real application
    // folder to replace.
    seams.privileged = make_system_replacement();
    seams.executablePath = m_app / "Contents/MacOS/kestrune";
    Json urls = Json::array();
    // Paths become full https URLs in the caller's order, which the multi-endpoint cases rely on,
    // such as "404, then a manifest".
    for (const auto& endpoint : endpoints) urls.push_back(s_server->url(endpoint));
    seams.settings = Json{{"endpoints", urls}, {"pubkey", pubkey}};
    // The group is built anew on every call, so the endpoints and seams of one case never carry
    // over to the next.
    build({make_updater_group(std::move(seams))});
    return send(call("plugin:updater|check", arguments));
  }

  // How many tunnels the proxy has opened so far.
  static std::size_t proxied() {
    // This is called only while no proxy variable is set, so its own request goes direct and never
    // raises the count it reads.
    auto client = make_curl_http_client(s_server->ca_file());
    Fetch fetch(*client, HttpRequest{s_server->url("proxy-log"), {}, {}, {}});
    auto record = fetch.finish();
    // The log is a JSON array with one entry per tunnel; a fetch that did not finish, or finished
    // unsuccessfully, counts as zero.
    return record.done && *record.done ? Json::parse(record.body).size() : 0;
  }

  static inline HttpsTestServer* s_server = nullptr;
  // m_apps is declared before m_app, so it is constructed first and m_app can be built from its
  // path.
  testing::TempFolder m_apps;
  testing::fs::path m_app = m_apps / "Kestrune.app";
};

// Whether the text matches: exactly; by its start when the pattern ends in "…"; by a part when
// it also starts so.
void expect_text(const Json& body, const std::string& pattern) {
  // ASSERT here returns only from this helper; the calling case goes on with its remaining checks.
  ASSERT_TRUE(body.is_string()) << body;
  const std::string text = body.get<std::string>();
  // "…" is three bytes in UTF-8, so all sizes here are bytes: "…timed out…" gives part = substr(3,
  // 15 - 6) = "timed out".
  const std::string ellipsis = "…";
  if (pattern.starts_with(ellipsis) && pattern.ends_with(ellipsis)) {
    const std::string part = pattern.substr(ellipsis.size(), pattern.size() - 2 * ellipsis.size());
    EXPECT_NE(text.find(part), std::string::npos) << text;
  } else if (pattern.ends_with(ellipsis)) {
    EXPECT_TRUE(text.starts_with(pattern.substr(0, pattern.size() - ellipsis.size()))) << text;
  } else {
    EXPECT_EQ(text, pattern);
  }
}

TEST_F(UpdaterCheckOverHttps, AnswersAsTheServerAndTheNetworkDecide) {
  // Update expects the 1.0.2 record, Nothing a successful null answer, and Error a failure whose
  // text matches the case's error pattern.
  enum class Expect { Update, Nothing, Error };
  struct Case {
    const char* name;
    std::vector<std::string> endpoints;
    Json arguments;
    std::vector<std::pair<const char*, std::string>> variables;
    bool trustTestAuthority;
    Expect expect;
    std::string error;  // the exact text; its start when it ends in "…", a part when it also starts so
    // When true, exactly one new proxy tunnel must appear for this case; when false, none.
    bool throughProxy;
  };
  const std::string proxy = s_server->proxy_url();
  // The expected error names the URL first requested, not any target the eleven redirects lead to;
  // three redirects, by contrast, are followed to the manifest.
  const std::string elevenRedirects = s_server->url("redirect/11/files/latest.json");
  // A non-success status (404, 500) moves the check on to the next endpoint, while an undecodable
  // body ends it. A NO_PROXY or no_proxy entry naming the host bypasses the environment proxy, but
  // a proxy given in the check's own arguments wins over it. HTTP_PROXY is not used for an https
  // URL. Huge time limits must still let a delayed answer through.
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
      {"the check's own proxy, though NO_PROXY names the host",
       {"files/latest.json"},
       Json{{"proxy", proxy}},
       {{"NO_PROXY", "127.0.0.1"}},
       true,
       Expect::Update,
       "",
       true},
      {"all_proxy", {"files/latest.json"}, Json::object(), {{"all_proxy", proxy}}, true, Expect::Update, "", true},
      {"no_proxy names the host",
       {"files/latest.json"},
       Json::object(),
       {{"HTTPS_PROXY", proxy}, {"no_proxy", "127.0.0.1"}},
       true,
       Expect::Update,
       "",
       false},
      {"HTTP_PROXY is not for https",
       {"files/latest.json"},
       Json::object(),
       {{"HTTP_PROXY", proxy}},
       true,
       Expect::Update,
       "",
       false},
      {"the check's time limit",
       {"slow"},
       Json{{"timeout", 2000}},
       {},
       true,
       Expect::Error,
       "…timed out…",
       false},
      // Regression: limits past the client's longest wrapped around to one millisecond. The
      // answer comes a little late, so that a limit of a millisecond surely strikes.
      {"a time limit of 1e300 ms", {"delayed/files/latest.json"}, Json{{"timeout", 1e300}}, {}, true, Expect::Update, "", false},
      {"a time limit of 2^64-1 ms",
       {"delayed/files/latest.json"},
       Json{{"timeout", std::numeric_limits<std::uint64_t>::max()}},
       {},
       true,
       Expect::Update,
       "",
       false},
      {"a time limit of 1e19 ms", {"delayed/files/latest.json"}, Json{{"timeout", 1e19}}, {}, true, Expect::Update, "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The count is taken before the case's variables are set, so this request itself goes direct.
    const std::size_t before = proxied();
    // The third argument 1 overwrites any existing value; the variables must be set before check()
    // because the client reads them when the request is made.
    for (const auto& [name, value] : c.variables) ::setenv(name, value.c_str(), 1);
    const auto answer = check(c.endpoints, c.arguments, c.trustTestAuthority);
    // They are unset before the count is read again, so the second proxied() call also goes
    // direct.
    for (const auto& [name, value] : c.variables) ::unsetenv(name);
    ASSERT_TRUE(answer.has_value());
    const Json body = body_of(answer);
    switch (c.expect) {
      case Expect::Update:
        ASSERT_TRUE(answer->ok) << body;
        EXPECT_EQ(body["version"], "1.0.2");
        // currentVersion is not in the manifest; it comes from the shell being run, whereas the
        // other three fields come from the published manifest.
        EXPECT_EQ(body["currentVersion"], "1.0.1");
        EXPECT_EQ(body["body"], "Faster lists");
        break;
      case Expect::Nothing:
        EXPECT_TRUE(answer->ok) << body;
        // A 204 is a successful answer that offers no update, as a null body rather than an error.
        EXPECT_EQ(body, Json(nullptr));
        break;
      case Expect::Error:
        ASSERT_FALSE(answer->ok) << body;
        expect_text(body, c.error);
        break;
    }
    // A direct connection where a proxy was expected, a proxied one where none was, or a second
    // tunnel all fail this check.
    EXPECT_EQ(proxied(), before + (c.throughProxy ? 1 : 0));
  }
}

// A release server or a network in an attacker's hands: whatever it sends, the program neither
// crashes nor fills memory or disk, nothing of the update travels in plain text, and the
// installed application stays as it was.
TEST_F(UpdaterCheckOverHttps, AHostileServerEndsTheCheckOrTheDownloadAndChangesNothing) {
  const testing::MinisignKeys keys;
  // The archive's info list says 1.0.2, matching the version the offer announces, so only the
  // transport decides each case.
  const auto archive = testing::make_tar_gz(
      {testing::folder_entry("Kestrune.app/"),
       testing::file_entry("Kestrune.app/Contents/MacOS/kestrune", "new program", 0755),
       testing::info_list_entry("Kestrune.app/", "1.0.2")});
  s_server->put("Kestrune.tar.gz", std::string(archive.begin(), archive.end()));
  // The signature covers exactly these archive bytes, and every offer carries it, so no case can
  // fail on its signature.
  const std::string signature = testing::base64(keys.sign(archive));

  // The server's drip (5 bytes a second) is slow against this limit however busy the machine;
  // every other answer is far faster.
  const LowSpeedLimit lowSpeed{50, std::chrono::seconds(3)};
  // 1<<20 is 1,048,576 bytes: well above the small genuine archive, far below the endless and
  // terabyte-announcing answers.
  constexpr std::uint64_t kTestArchiveCap = 1 << 20;
  const std::string tooDeep = "error decoding response body: arrays and objects nest deeper than 256 levels";
  // This matches any error text that contains kOnlyHttps, whatever comes before or after it.
  const std::string plainText = "…" + std::string(kOnlyHttps) + "…";
  struct Case {
    const char* name;
    std::vector<std::string> endpoints;
    std::string archiveUrl;  // empty: the check itself fails
    Json arguments;
    std::string error;       // as the table above matches it
  };
  // Unlike a 404, a manifest dripped too slowly ends the check instead of passing on to the good
  // endpoint after it. Each way of reaching plain http is refused: a manifest redirect, an archive
  // URL, and an archive redirect.
  const Case cases[] = {
      {"a manifest nested 100,000 deep", {"deep/100000"}, "", Json::object(), tooDeep},
      {"an endless manifest", {"endless"}, "", Json::object(), manifest_too_large()},
      {"a manifest announcing a terabyte", {"huge-length"}, "", Json::object(), manifest_too_large()},
      {"a manifest sent a byte at a time, then a good one",
       {"slow", "files/latest.json"},
       "",
       Json{{"timeout", 1e300}},
       "…too slow…"},
      {"a manifest redirected to http", {"to-http/files/latest.json"}, "", Json::object(), plainText},
      {"an endless archive", {"files/offer.json"}, s_server->url("endless"), Json::object(),
       archive_too_large(kTestArchiveCap)},
      {"an archive announcing a terabyte", {"files/offer.json"}, s_server->url("huge-length"), Json::object(),
       archive_too_large(kTestArchiveCap)},
      {"an archive sent a byte at a time", {"files/offer.json"}, s_server->url("slow"), Json{{"timeout", 1e300}},
       "…too slow…"},
      {"an archive over http", {"files/offer.json"}, s_server->plain_url("files/Kestrune.tar.gz"), Json::object(),
       plainText},
      {"an archive redirected to http", {"files/offer.json"}, s_server->url("to-http/files/Kestrune.tar.gz"),
       Json::object(), plainText},
      {"the genuine archive", {"files/offer.json"}, s_server->url("files/Kestrune.tar.gz"), Json::object(), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The old program is written again in every case, so each case starts from the installed
    // application, whatever the case before it did.
    testing::write_file(m_app / "Contents/MacOS/kestrune", "old program");
    const std::string platform = std::string(system::kSystemName) + "-" + std::string(system::kArchitecture) + "-app";
    // The offer is rewritten per case with that case's archive URL; an empty URL makes the check
    // fail before any download.
    s_server->put("offer.json", Json{{"version", "1.0.2"},
                                     {"platforms", {{platform, {{"url", c.archiveUrl}, {"signature", signature}}}}}}
                                    .dump());
    UpdaterSeams seams;
    // A client set here is kept by check(), which then only adds the privileged seam, the
    // executable path and the settings.
    seams.client = make_curl_http_client(s_server->ca_file(), lowSpeed);
    seams.maxArchiveBytes = kTestArchiveCap;
    // The real public key is passed, because the genuine case must pass signature checking.
    auto answer = check(c.endpoints, c.arguments, true, std::move(seams), keys.public_key_text());
    ASSERT_TRUE(answer.has_value());
    if (!c.archiveUrl.empty()) {
      ASSERT_TRUE(answer->ok) << body_of(answer);
      Json install{{"onEvent", "__CHANNEL__:1"}, {"rid", body_of(answer)["rid"]}};
      // The download gets the same huge limit, so only the speed limit can end a slow archive.
      if (c.arguments.contains("timeout")) install["timeout"] = c.arguments["timeout"];
      answer = send(call("plugin:updater|download_and_install", install));
      ASSERT_TRUE(answer.has_value());
    }
    if (c.error.empty()) {
      EXPECT_TRUE(answer->ok) << body_of(answer);
      EXPECT_EQ(testing::read_file(m_app / "Contents/MacOS/kestrune"), "new program");
      continue;
    }
    ASSERT_FALSE(answer->ok) << body_of(answer);
    expect_text(body_of(answer), c.error);
    EXPECT_EQ(testing::read_file(m_app / "Contents/MacOS/kestrune"), "old program");
    // Apart from the application, nothing may stay in its parent folder: no staging folder and no
    // partial download.
    for (const auto& entry : testing::fs::directory_iterator(m_apps.path())) {
      EXPECT_EQ(entry.path().filename(), "Kestrune.app") << "left beside the application";
    }
  }
}

}  // namespace
}  // namespace kestrune::updater
