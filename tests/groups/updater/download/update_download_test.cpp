/*
 * Drives start_update_download through a FakeHttpClient and a QueuedPost. The download helper
 * scripts one response for the archive address, runs every posted task to the end, and collects
 * the JSON events, the result and, on success, the staged file's text. The cases check the order
 * and shape of Started, Progress and Finished and how Content-Length is read. They also check the
 * failure text built from a status code, the exact text of each event, and the size cap, which
 * refuses an archive and removes its staging folder.
 */
#include "groups/updater/download/update_download.hpp"

#include <gtest/gtest.h>

#include "groups/updater/fake_http_client.hpp"
#include "groups/updater/download/download_events.hpp"
#include "groups/updater/updater_test_support.hpp"

namespace kestrune::updater {
namespace {

using namespace testing;
using Json = nlohmann::json;

const std::string kArchiveUrl = "https://updates.test/k.tar.gz";

// One download's outcome: every event in the order it was sent, the final result, and the staged
// bytes.
struct Downloaded {
  std::vector<Json> events;
  DownloadResult result;
  std::string staged;  // what the staged file held when the download ended well
};

struct Options {
  HeaderList headers{};
  std::optional<fs::path> applicationFolder{};
  // The cap on archive bytes. The cap cases lower it to 8 so that short chunks can cross it.
  std::uint64_t maxBytes = kMaxArchiveBytes;
};

Downloaded download(FakeHttpClient& fake, ScriptedResponse response, Options options = {}) {
  // The deleter does nothing, so releasing the shared pointer never deletes the fake, which lives
  // on the test's stack.
  auto client = std::shared_ptr<FakeHttpClient>(&fake, [](FakeHttpClient*) {});
  // Each call replaces the whole script, so a reused client answers only the latest response. Its
  // requests keep piling up, which is why later checks read requests.back().
  fake.responses = {{kArchiveUrl, std::move(response)}};
  QueuedPost queue;
  Downloaded out;
  bool answered = false;
  start_update_download(client,
                        {kArchiveUrl, std::move(options.headers), std::nullopt, std::nullopt,
                         options.applicationFolder, options.maxBytes},
                        [&](Json event) { out.events.push_back(std::move(event)); }, queue.post(),
                        [&](DownloadResult result) {
                          out.result = std::move(result);
                          answered = true;
                        });
  // run_all keeps going until the queue is empty, including tasks posted by other tasks, so by now
  // the final callback must have run.
  queue.run_all();
  EXPECT_TRUE(answered);
  // The success value is reached through a pointer, and its file is read only when the download
  // succeeded.
  if (out.result) out.staged = read_file((*out.result)->file());
  return out;
}

// The names in a folder that start as a staging folder does.
std::vector<std::string> staging_folders(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().filename().string().starts_with(kStagingFolderPrefix)) names.push_back(entry.path().filename());
  }
  return names;
}

TEST(UpdateDownload, SendsStartedProgressAndFinishedAroundTheBodyStagedBesideTheApplication) {
  FakeHttpClient client;
  TempFolder apps;
  // A length of "+7" is read as 7. The empty middle chunk yields no Progress event, as the
  // expected list below shows.
  const auto got = download(client, {200, "OK", {{"content-length", "+7"}}, {"abc", "", "defg"}, {}, {}},
                            {.applicationFolder = apps / "Kestrune.app"});
  ASSERT_TRUE(got.result.has_value());
  EXPECT_EQ(got.staged, "abcdefg");
  // The staged file sits in a staging folder whose parent is the application's own folder.
  EXPECT_EQ((*got.result)->file().parent_path().parent_path(), apps.path());
  EXPECT_EQ(got.events, (std::vector<Json>{Json::parse(R"({"event":"Started","data":{"contentLength":7}})"),
                                           Json::parse(R"({"event":"Progress","data":{"chunkLength":3}})"),
                                           Json::parse(R"({"event":"Progress","data":{"chunkLength":4}})"),
                                           Json::parse(R"({"event":"Finished"})")}));
  // With no headers given, the request asks for application/octet-stream. Given headers replace
  // this, as the last case below shows.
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
  EXPECT_TRUE(got.staged.empty());
  EXPECT_EQ(got.events, std::vector<Json>{Json::parse(R"({"event":"Finished"})")});

  // A failing status ends the download before any event, and the body is ignored.
  got = download(client, {404, "Not Found", {}, {"<html>"}, {}, {}});
  EXPECT_EQ(got.result.error(), "`Download request failed with status: 404 Not Found`");
  EXPECT_TRUE(got.events.empty());

  // A body that breaks off ends with the client's error and no Finished.
  got = download(client, {200, "OK", {}, {"abc"}, {}, std::string("error decoding response body")});
  EXPECT_EQ(got.result.error(), "error decoding response body");
  ASSERT_EQ(got.events.size(), 2u);
  EXPECT_EQ(got.events.back()["event"], "Progress");

  // A transport failure reaches the result word for word, and the caller's Accept header replaced
  // the default.
  got = download(client, {0, "", {}, {}, std::string("error sending request"), {}}, {.headers = {{"accept", "*/*"}}});
  EXPECT_EQ(got.result.error(), "error sending request");
  EXPECT_EQ(client.requests.back().headers, (HeaderList{{"accept", "*/*"}}));
}

// The page reads the events as JSON text; they used to be written with their keys sorted
// ({"data":…,"event":"Started"}).
TEST(UpdateDownload, EventsAreWrittenInTheirOwnKeyOrder) {
  // The dumped text is compared, not the values, because JSON values compare equal whatever their
  // key order.
  EXPECT_EQ(started_event(7).dump(), R"({"event":"Started","data":{"contentLength":7}})");
  EXPECT_EQ(started_event(std::nullopt).dump(), R"({"event":"Started","data":{"contentLength":null}})");
  EXPECT_EQ(progress_event(3).dump(), R"({"event":"Progress","data":{"chunkLength":3}})");
  EXPECT_EQ(finished_event().dump(), R"({"event":"Finished"})");
}

// The phrase comes from the status code when the code is known, so a server's own phrase is
// dropped. For 599 the server's phrase is kept, and without one the bare code stands alone.
TEST(UpdateDownload, AFailureStatusNamesTheCodesOwnReasonPhrase) {
  // HTTP/2 sends no reason phrase, and a server may send any; the text is the code's own.
  const std::pair<ScriptedResponse, std::string> cases[] = {
      {{409, "", {}, {}, {}, {}}, "409 Conflict"},
      {{416, "", {}, {}, {}, {}}, "416 Range Not Satisfiable"},
      {{418, "", {}, {}, {}, {}}, "418 I'm a teapot"},
      {{451, "", {}, {}, {}, {}}, "451 Unavailable For Legal Reasons"},
      {{503, "", {}, {}, {}, {}}, "503 Service Unavailable"},
      {{404, "Gone Fishing", {}, {}, {}, {}}, "404 Not Found"},
      {{599, "Network Read Timeout", {}, {}, {}, {}}, "599 Network Read Timeout"},
      {{599, "", {}, {}, {}, {}}, "599"},
  };
  FakeHttpClient client;
  for (const auto& [response, status] : cases) {
    // Every status failure is the same sentence wrapped in backticks.
    EXPECT_EQ(download(client, response).result.error(), "`Download request failed with status: " + status + "`");
  }
}

TEST(UpdateDownload, AnArchivePastTheCapIsRefusedAndItsStagingRemoved) {
  TempFolder apps;
  // The "8 bytes" in this text follows from maxBytes = 8 in the calls below.
  const std::string cap = "error reading response body: the update archive is larger than 8 bytes, more than any update";
  struct Case {
    const char* name;
    ScriptedResponse response;
    std::size_t progressEvents;
  };
  // The counts trace the cap of 8. An announced 9 or a terabyte is refused before the first chunk.
  // An announced 4 then takes 4 + 4 = 8 bytes and is refused at the chunk that makes 9. With no
  // length, 5 bytes pass and the second chunk makes 10.
  const Case cases[] = {
      // Refused by its announced length, before any of it is taken.
      {"announced too long", {200, "OK", {{"content-length", "9"}}, {"123456789"}, {}, {}}, 0},
      {"announced a terabyte", {200, "OK", {{"content-length", "1000000000000"}}, {"1"}, {}, {}}, 0},
      // Without a length, refused at the chunk that would pass the cap.
      {"longer than announced", {200, "OK", {{"content-length", "4"}}, {"1234", "5678", "9"}, {}, {}}, 2},
      {"endless", {200, "OK", {}, std::vector<std::string>(1000, "12345"), {}, {}}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeHttpClient client;
    const auto got = download(client, c.response, {.applicationFolder = apps / "Kestrune.app", .maxBytes = 8});
    ASSERT_FALSE(got.result.has_value());
    // The result carries the cap text, not the fake's "the transfer was stopped", even though the
    // fake reports the stop.
    EXPECT_EQ(got.result.error(), cap);
    // The projection reads each event's name, and count compares it with the Json string
    // "Progress".
    EXPECT_EQ(std::ranges::count(got.events, Json("Progress"), [](const Json& e) { return e["event"]; }),
              static_cast<long>(c.progressEvents));
    EXPECT_TRUE(std::ranges::none_of(got.events, [](const Json& e) { return e["event"] == "Finished"; }));
    // Every refused case leaves no staging folder beside the application.
    EXPECT_TRUE(staging_folders(apps.path()).empty());
  }
  // Exactly at the cap is an archive.
  FakeHttpClient client;
  // 8 bytes under a cap of 8 passes, so the cap itself is allowed.
  const auto got = download(client, {200, "OK", {{"content-length", "8"}}, {"1234", "5678"}, {}, {}},
                            {.applicationFolder = apps / "Kestrune.app", .maxBytes = 8});
  ASSERT_TRUE(got.result.has_value()) << got.result.error();
  EXPECT_EQ(got.staged, "12345678");
}

}  // namespace
}  // namespace kestrune::updater
