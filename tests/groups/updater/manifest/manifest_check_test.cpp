/*
 * Tests the manifest check end to end against a scripted fake HTTP client. Each test fills
 * `client->responses`, keyed by endpoint address, and calls the fixture's `check()`. `check()`
 * starts the check for current version 1.0.1 with a post function from `QueuedPost`, then drains
 * the queue so the completion callback has run before it returns. The result nests two layers: an
 * outer expected whose error is the error text, holding an optional update that is empty when
 * nothing is offered. The tests cover the answer to single manifests, the fields kept for the
 * download, the order endpoints are tried in, and filling templated addresses.
 */
#include "groups/updater/manifest/manifest_check.hpp"

#include <gtest/gtest.h>

#include "groups/updater/manifest/manifest_body.hpp"

#include "groups/updater/fake_http_client.hpp"
#include "system/platform_keys.hpp"

namespace kestrune::updater {
namespace {

using namespace testing;

const std::string kEndpoint = "https://updates.test/latest.json";
// A second endpoint, used only where a test checks how the check moves from one endpoint to the
// next.
const std::string kSecond = "https://mirror.test/latest.json";
// The platform key the current machine looks for; for example "linux-x86_64" when `kArchitecture`
// is "x86_64".
const std::string kPlatform = "linux-" + std::string(system::kArchitecture);

// Builds `{<versionField><extra>,"platforms":{"<platform>":{url, signature}}}`. `extra` is pasted
// straight after the version field, so it must begin with a comma, as in
// `,"pub_date":"yesterday"`.
std::string manifest(std::string_view versionField, std::string_view platform = kPlatform, std::string_view extra = "") {
  return "{" + std::string(versionField) + std::string(extra) + R"(,"platforms":{")" + std::string(platform) +
         R"(":{"url":"https://updates.test/k.tar.gz","signature":"c2ln"}}})";
}

// A bare JSON array nested `depth` levels, e.g. `nested(2)` is "[[]]". It carries no manifest
// fields, so even a depth that decodes fails later as a type error.
std::string nested(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// The cases show the limit: 256 levels decode and then fail as "not a struct", while 257 levels
// already fail here.
constexpr std::string_view kTooDeep = "error decoding response body: arrays and objects nest deeper than 256 levels";

class ManifestCheckTest : public ::testing::Test {
 protected:
  // Every call builds a fresh request with current version 1.0.1 and a fixed application folder.
  // The endpoints and options are moved in, so callers pass copies.
  CheckResult check(std::vector<std::string> endpoints = {kEndpoint}, CheckOptions options = {}) {
    std::optional<CheckResult> result;
    CheckRequest request{std::move(endpoints), SemanticVersion::parse("1.0.1").value(), std::move(options),
                         std::filesystem::path("/opt/Kestrune.app")};
    // The callback captures `result` by reference. That is sound only because `run_all` below
    // drains every posted task before `check` returns.
    start_manifest_check(client, std::move(request), queue.post(), [&](CheckResult r) { result = std::move(r); });
    queue.run_all();
    EXPECT_TRUE(result.has_value());
    // If the callback never ran, the `EXPECT_TRUE` above already failed. `value_or` then hands
    // back an error so callers still get a value to inspect.
    return result.value_or(std::unexpected("no answer"));
  }

  // Shared by all calls in a test: `responses` is replaced per scenario, but `requests`
  // accumulates, so tests that count requests clear it first.
  std::shared_ptr<FakeHttpClient> client = std::make_shared<FakeHttpClient>();
  QueuedPost queue;
};

// The check's outcomes, one manifest answer each; "" means no update, a version the offered
// one, anything else the error text.
TEST_F(ManifestCheckTest, AnswersEachManifestAsTheRulesSay) {
  struct Case {
    std::string name;
    ScriptedResponse response;
    std::string expected;
  };
  // A padded manifest exactly `kMaxManifestBytes` long is still read, while one byte more, whether
  // streamed or announced by Content-Length, gives `manifest_too_large()`. The 204 body "ignored"
  // is never parsed.
  const std::vector<Case> cases = {
      {"204", {204, "No Content", {}, {"ignored"}, {}, {}}, ""},
      {"404", json_response("{}", 404), std::string(kNoValidManifest)},
      {"not JSON", json_response("<html>not json</html>"), "error decoding response body: "},
      {"1.0.2", json_response(manifest(R"("version":"1.0.2")")), "1.0.2"},
      {"v1.0.2", json_response(manifest(R"("version":"v1.0.2")")), "1.0.2"},
      {"1.0.1", json_response(manifest(R"("version":"1.0.1")")), ""},
      {"1.0.1-beta", json_response(manifest(R"("version":"1.0.1-beta")")), ""},
      {"1.0.1+1", json_response(manifest(R"("version":"1.0.1+1")")), "1.0.1+1"},
      {"version and name", json_response(manifest(R"("version":"1.0.2","name":"1.0.2")")), "duplicate field `version`"},
      {"only linux-aarch64", json_response(manifest(R"("version":"1.0.2")", "linux-aarch64")),
       "None of the fallback platforms `[\"" + kPlatform + "-app\", \"" + kPlatform + "\"]` were found"},
      {"only linux-aarch64, older", json_response(manifest(R"("version":"0.9.0")", "linux-aarch64")),
       "None of the fallback platforms"},
      {"no url", json_response(R"({"version":"1.0.2"})"), "the `url` field was not set on the updater response"},
      {"no signature", json_response(R"({"version":"1.0.2","url":"https://u.test/k"})"),
       "the `signature` field was not set on the updater response"},
      {"bad pub_date", json_response(manifest(R"("version":"1.0.2")", kPlatform, R"(,"pub_date":"yesterday")")),
       "invalid value for `pub_date`: "},
      {"transport failure", {0, "", {}, {}, std::string("error sending request: connection refused"), {}},
       "error sending request: connection refused"},
      {"body breaks off", {200, "OK", {}, {"{\"ver"}, {}, std::string("error decoding response body: reset")},
       "error decoding response body: reset"},
      // Regression: a manifest nested 100,000 deep crashed the program at every start.
      {"nested 256 deep", json_response(nested(256)), "invalid type: sequence, expected struct RemoteRelease"},
      {"nested 257 deep", json_response(nested(257)), std::string(kTooDeep)},
      {"nested 100,000 deep", json_response(nested(100'000)), std::string(kTooDeep)},
      {"nested inside a manifest", json_response(manifest(R"("version":"1.0.2","x":)" + nested(300))),
       std::string(kTooDeep)},
      // Regression: an endless manifest body was read into memory without end.
      {"a body past the cap", {200, "OK", {}, {std::string(kMaxManifestBytes, ' '), "{}"}, {}, {}}, manifest_too_large()},
      {"a body announced past the cap",
       {200, "OK", {{"content-length", std::to_string(kMaxManifestBytes + 1)}}, {"{}"}, {}, {}},
       manifest_too_large()},
      {"a manifest padded to the cap",
       json_response(manifest(R"("version":"1.0.2")") + std::string(kMaxManifestBytes - manifest(R"("version":"1.0.2")").size(), ' ')),
       "1.0.2"},
  };
  for (const auto& c : cases) {
    // Replaces the whole response map, so only the first endpoint answers and nothing from an
    // earlier case is left over.
    client->responses = {{kEndpoint, c.response}};
    const auto result = check();
    // The expected text picks the kind of check: empty means an answer with no update, a leading
    // digit means an offered version, anything else an error prefix.
    if (c.expected.empty()) {
      ASSERT_TRUE(result.has_value()) << c.name << ": " << result.error();
      EXPECT_FALSE(result->has_value()) << c.name;
    } else if (c.expected[0] >= '0' && c.expected[0] <= '9') {
      // When the outer result holds a value but no update, the message prints "null" rather than
      // calling `error()` on a value.
      ASSERT_TRUE(result.has_value() && result->has_value()) << c.name << ": " << (result ? "null" : result.error());
      EXPECT_EQ((*result)->version.to_string(), c.expected) << c.name;
    } else {
      ASSERT_FALSE(result.has_value()) << c.name;
      // Only a prefix is compared, so cases like "not JSON" and "bad pub_date" need not spell out
      // the parser's full wording.
      EXPECT_TRUE(result.error().starts_with(c.expected)) << c.name << ": " << result.error();
    }
  }
}

TEST_F(ManifestCheckTest, KeepsWhatTheDownloadNeeds) {
  client->responses = {{kEndpoint, json_response(manifest(R"("version":"v1.0.2","notes":"Fixes")", kPlatform,
                                                          R"(,"pub_date":"2026-03-01T10:00:00Z")"))}};
  CheckOptions options;
  options.headers = {{"x-channel", "beta"}};
  options.timeout = std::chrono::milliseconds(5000);
  options.proxy = "http://proxy.test:3128";
  const auto result = check({kEndpoint}, options);
  ASSERT_TRUE(result && *result);
  const UpdateRecord& update = **result;
  EXPECT_EQ(update.currentVersion.to_string(), "1.0.1");
  EXPECT_EQ(update.notes, "Fixes");
  EXPECT_EQ(update.date->to_string(), "2026-03-01T10:00:00Z");
  EXPECT_EQ(update.downloadUrl, "https://updates.test/k.tar.gz");
  EXPECT_EQ(update.signature, "c2ln");
  EXPECT_EQ(update.platformKey, kPlatform);
  // The raw value keeps the version text as sent, with its leading "v", while `version` above
  // holds it parsed and printed as 1.0.2.
  EXPECT_EQ(update.rawJson["version"], "v1.0.2");
  EXPECT_EQ(update.headers, options.headers);
  EXPECT_EQ(update.applicationFolder, std::filesystem::path("/opt/Kestrune.app"));

  ASSERT_EQ(client->requests.size(), 1u);
  const HttpRequest& sent = client->requests[0];
  // The check appends its own `accept: application/json` after the caller's headers. The next test
  // shows it is left out when the caller already supplies an accept header.
  EXPECT_EQ(sent.headers, (HeaderList{{"x-channel", "beta"}, {"accept", "application/json"}}));
  EXPECT_EQ(sent.timeout, std::chrono::milliseconds(5000));
  EXPECT_EQ(sent.proxy, "http://proxy.test:3128");
}

TEST_F(ManifestCheckTest, TriesTheNextEndpointAfterAFailureAndStopsAtA204) {
  // A failure status moves on without an error of its own.
  client->responses = {{kEndpoint, json_response("", 503)}, {kSecond, json_response(manifest(R"("version":"1.0.2")"))}};
  auto result = check({kEndpoint, kSecond});
  ASSERT_TRUE(result && *result);
  // Two requests: the 503 from the first endpoint led on to the second, which supplied the update.
  EXPECT_EQ(client->requests.size(), 2u);

  // A refused manifest is remembered but a later good one wins.
  client->requests.clear();
  // The first manifest has a version but no url, so it is refused; the second endpoint is still
  // asked and its valid manifest is the result.
  client->responses = {{kEndpoint, json_response(R"({"version":"1.0.2"})")},
                       {kSecond, json_response(manifest(R"("version":"1.0.2")"))}};
  result = check({kEndpoint, kSecond});
  ASSERT_TRUE(result && *result);

  // The last error stays when later endpoints only fail by status.
  client->responses = {{kEndpoint, {0, "", {}, {}, std::string("timed out"), {}}}, {kSecond, json_response("", 404)}};
  result = check({kEndpoint, kSecond});
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), "timed out");

  // A server that answered with a manifest whose body then fails ends the check at once, as a
  // body that is not JSON does: the second endpoint is never asked.
  client->requests.clear();
  client->responses = {{kEndpoint, {200, "OK", {}, {"{"}, {}, std::string("error reading response body: too slow")}},
                       {kSecond, json_response(manifest(R"("version":"1.0.2")"))}};
  result = check({kEndpoint, kSecond});
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), "error reading response body: too slow");
  EXPECT_EQ(client->requests.size(), 1u);

  // 204 answers at once: the second endpoint is never asked.
  client->requests.clear();
  client->responses = {{kEndpoint, {204, "No Content", {}, {}, {}, {}}}, {kSecond, json_response(manifest(R"("version":"1.0.2")"))}};
  result = check({kEndpoint, kSecond});
  ASSERT_TRUE(result.has_value());
  EXPECT_FALSE(result->has_value());
  EXPECT_EQ(client->requests.size(), 1u);

  // With no endpoints the check answers `kNoEndpoints`; the fake needs no scripted response for
  // this.
  EXPECT_EQ(check({}).error(), kNoEndpoints);
}

TEST_F(ManifestCheckTest, FillsEndpointVariablesAndHonoursTargetAndDowngrades) {
  // `{{target}}` takes the configured target, `{{arch}}` the build's architecture and
  // `{{current_version}}` the running version, giving `filled` below. The fake only answers the
  // filled address.
  const std::string templated = "https://updates.test/{{target}}/{{arch}}/{{current_version}}";
  const std::string filled = "https://updates.test/linux-aarch64-app/" + std::string(system::kArchitecture) + "/1.0.1";
  client->responses = {{filled, json_response(manifest(R"("version":"1.0.0")", "linux-aarch64-app"))}};
  CheckOptions options;
  options.target = "linux-aarch64-app";
  options.headers = {{"accept", "application/vnd.kestrune+json"}};
  auto result = check({templated}, options);
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_FALSE(result->has_value());  // older, and downgrades not allowed
  EXPECT_EQ(client->requests.back().headers, (HeaderList{{"accept", "application/vnd.kestrune+json"}}));

  // The same 1.0.0 manifest is now offered, because downgrades are allowed.
  options.allowDowngrades = true;
  result = check({templated}, options);
  ASSERT_TRUE(result && *result);
  EXPECT_EQ((*result)->version.to_string(), "1.0.0");

  // With an explicit target only that key is looked for, so the error names the one platform
  // instead of listing the fallback keys.
  options.target = "linux-riscv64";
  client->responses = {{"https://updates.test/linux-riscv64/" + std::string(system::kArchitecture) + "/1.0.1",
                        json_response(manifest(R"("version":"1.0.2")"))}};
  EXPECT_EQ(check({templated}, options).error(),
            "the platform `linux-riscv64` was not found in the response `platforms` object");
}

}  // namespace
}  // namespace kestrune::updater
