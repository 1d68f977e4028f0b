/*
 * Tests the archive download. The `download` helper scripts one response for the archive address
 * on a fake client, starts `start_update_download` with a sink that collects each JSON event and a
 * completion callback, and drains a `QueuedPost` queue so both have run before it returns. The
 * tests check the Started, Progress and Finished sequence, how Content-Length is read, the texts
 * for failing statuses and transport errors, the accept header, and the exact key order of each
 * event's JSON text.
 */
#include "groups/updater/update_download.hpp"

#include <gtest/gtest.h>

#include "fake_http_client.hpp"
#include "groups/updater/download_events.hpp"

namespace kestrune::updater {
namespace {

using namespace testing;
using Json = nlohmann::json;

const std::string kArchiveUrl = "https://updates.test/k.tar.gz";

struct Downloaded {
  std::vector<Json> events;
  DownloadResult result;
};

Downloaded download(FakeHttpClient& fake, ScriptedResponse response, HeaderList headers = {}) {
  // The fake lives on the caller's stack, so the shared pointer gets a deleter that does nothing;
  // the caller can then read the recorded requests afterwards.
  auto client = std::shared_ptr<FakeHttpClient>(&fake, [](FakeHttpClient*) {});
  // Each call replaces the scripted responses, but the fake's `requests` keeps growing across
  // calls in a test.
  fake.responses = {{kArchiveUrl, std::move(response)}};
  QueuedPost queue;
  Downloaded out;
  bool answered = false;
  start_update_download(client, {kArchiveUrl, std::move(headers), std::nullopt, std::nullopt},
                        [&](Json event) { out.events.push_back(std::move(event)); }, queue.post(),
                        [&](DownloadResult result) {
                          out.result = std::move(result);
                          answered = true;
                        });
  queue.run_all();
  EXPECT_TRUE(answered);
  return out;
}

TEST(UpdateDownload, SendsStartedProgressAndFinishedAroundTheBody) {
  FakeHttpClient client;
  // "+7" is read as a length of 7, and the empty middle chunk produces no Progress event, so two
  // Progress events come from three chunks.
  const auto got = download(client, {200, "OK", {{"content-length", "+7"}}, {"abc", "", "defg"}, {}, {}});
  ASSERT_TRUE(got.result.has_value());
  EXPECT_EQ(std::string(got.result->begin(), got.result->end()), "abcdefg");
  EXPECT_EQ(got.events, (std::vector<Json>{Json::parse(R"({"event":"Started","data":{"contentLength":7}})"),
                                           Json::parse(R"({"event":"Progress","data":{"chunkLength":3}})"),
                                           Json::parse(R"({"event":"Progress","data":{"chunkLength":4}})"),
                                           Json::parse(R"({"event":"Finished"})")}));
  // Without caller headers the download asks for `application/octet-stream`. The last case shows a
  // caller's accept header replaces it.
  EXPECT_EQ(client.requests[0].headers, (HeaderList{{"accept", "application/octet-stream"}}));
}

TEST(UpdateDownload, LengthRulesEmptyBodyAndFailures) {
  FakeHttpClient client;
  // No Content-Length, or one that is not a number: Started carries null.
  for (const auto& headers : {std::vector<std::pair<std::string, std::string>>{},
                              {{"content-length", "12x"}}, {{"content-length", "-1"}}}) {
    const auto got = download(client, {200, "OK", headers, {"x"}, {}, {}});
    ASSERT_GE(got.events.size(), 1u);
    EXPECT_EQ(got.events[0], Json::parse(R"({"event":"Started","data":{"contentLength":null}})"));
  }
  // An empty body sends only Finished.
  auto got = download(client, {200, "OK", {{"content-length", "0"}}, {}, {}, {}});
  ASSERT_TRUE(got.result.has_value());
  EXPECT_TRUE(got.result->empty());
  // With no chunks there is no Started and no Progress; Finished still marks the end.
  EXPECT_EQ(got.events, std::vector<Json>{Json::parse(R"({"event":"Finished"})")});

  got = download(client, {404, "Not Found", {}, {"<html>"}, {}, {}});
  EXPECT_EQ(got.result.error(), "`Download request failed with status: 404 Not Found`");
  // A failing status ends the download before any event is sent, and its body is not read.
  EXPECT_TRUE(got.events.empty());
  got = download(client, {503, "", {}, {}, {}, {}});  // HTTP/2 sends no reason phrase
  // With no reason phrase, the status text is taken from the code, giving "Service Unavailable"
  // for 503.
  EXPECT_EQ(got.result.error(), "`Download request failed with status: 503 Service Unavailable`");

  // A body that breaks off ends with the client's error and no Finished.
  got = download(client, {200, "OK", {}, {"abc"}, {}, std::string("error decoding response body")});
  EXPECT_EQ(got.result.error(), "error decoding response body");
  // Started and the Progress for "abc" were already sent when the body broke off; no Finished
  // follows.
  ASSERT_EQ(got.events.size(), 2u);
  EXPECT_EQ(got.events.back()["event"], "Progress");

  got = download(client, {0, "", {}, {}, std::string("error sending request"), {}}, {{"accept", "*/*"}});
  EXPECT_EQ(got.result.error(), "error sending request");
  EXPECT_EQ(client.requests.back().headers, (HeaderList{{"accept", "*/*"}}));
}

// The page reads the events as JSON text; they used to be written with their keys sorted
// ({"data":…,"event":"Started"}).
TEST(UpdateDownload, EventsAreWrittenInTheirOwnKeyOrder) {
  // Each event's keys must come out in this order: "event" first, then "data".
  EXPECT_EQ(started_event(7).dump(), R"({"event":"Started","data":{"contentLength":7}})");
  EXPECT_EQ(started_event(std::nullopt).dump(), R"({"event":"Started","data":{"contentLength":null}})");
  EXPECT_EQ(progress_event(3).dump(), R"({"event":"Progress","data":{"chunkLength":3}})");
  EXPECT_EQ(finished_event().dump(), R"({"event":"Finished"})");
}

}  // namespace
}  // namespace kestrune::updater
