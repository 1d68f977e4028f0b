/*
 * Tests the updater group's commands through a shell, with a fake HTTP client that answers from a
 * URL-keyed table and records each request. Each test writes an old program into a temporary
 * application folder, builds a tar.gz holding a 1.0.2 application, and publishes a signed manifest
 * and that archive under two fixed URLs. A check answers a record with a resource id; download,
 * install and download_and_install then take that id, and the tests read the installed program
 * afterwards to see whether it changed. Seams replace the client, the privileged step, the file
 * moves and the settings.
 */
#include "groups/updater/updater_group.hpp"

#include <gtest/gtest.h>

#include "context/app_context.hpp"
#include "fake_http_client.hpp"
#include "system/platform_keys.hpp"
#include "groups/updater/http/request_headers.hpp"
#include "shell/shell_fixture.hpp"
#include "updater_test_support.hpp"

namespace kestrune::updater {
namespace {

using namespace testing;
using wickmere::Json;
using wickmere::testing::ShellFixture;

const std::string kEndpoint = "https://updates.test/latest.json";
const std::string kArchiveUrl = "https://updates.test/Kestrune.app.tar.gz";
const std::string kPlatform = "linux-" + std::string(system::kArchitecture);

// Its replace returns false without touching anything when m_accept is false; otherwise it deletes
// the installed folder and renames the replacement into its place.
class AcceptingPrivileged : public PrivilegedReplacement {
 public:
  explicit AcceptingPrivileged(bool accept) : m_accept(accept) {}
  bool replace(const fs::path& installed, const fs::path& replacement) override {
    if (!m_accept) return false;
    fs::remove_all(installed);
    fs::rename(replacement, installed);
    return true;
  }

 private:
  bool m_accept;
};

class UpdaterGroupTest : public ShellFixture {
 protected:
  // s_keys signs the archives, and its public key goes into the default settings; s_otherKeys
  // signs with a key the group does not hold.
  static void SetUpTestSuite() {
    s_keys = new MinisignKeys();
    s_otherKeys = new MinisignKeys();
  }
  static void TearDownTestSuite() {
    delete s_keys;
    delete s_otherKeys;
  }

  void SetUp() override {
    write_file(app / "Contents/MacOS/kestrune", "old program");
    // The archive's folder is named Kestrune-1.0.2.app, yet a successful install still leaves
    // Kestrune.app holding the new program.
    archive = make_tar_gz({folder_entry("Kestrune-1.0.2.app/"),
                           file_entry("Kestrune-1.0.2.app/Contents/MacOS/kestrune", "new program", 0755),
                           info_list_entry("Kestrune-1.0.2.app/", "1.0.2")});
  }

  // Only the seams a test leaves unset are filled, so a test overrides just what it names; by
  // default the privileged step refuses.
  void build_with(UpdaterSeams seams) {
    if (!seams.client) seams.client = client;
    if (!seams.privileged) seams.privileged = std::make_shared<AcceptingPrivileged>(false);
    if (!seams.executablePath) seams.executablePath = app / "Contents/MacOS/kestrune";
    if (!seams.settings) {
      seams.settings = Json{{"endpoints", {kEndpoint}}, {"pubkey", s_keys->public_key_text()}};
    }
    build({make_updater_group(std::move(seams))});
  }

  void publish(std::string_view version, const std::string& signature) {
    // OrderedJson keeps the keys in the order written here, which the check test reads back
    // through rawJson on the wire.
    const wickmere::OrderedJson manifest = {{"version", version},
                           {"notes", "Faster lists"},
                           {"pub_date", "2026-03-01T10:00:00Z"},
                           {"platforms", {{kPlatform, {{"url", kArchiveUrl}, {"signature", signature}}}}}};
    client->responses[kEndpoint] = json_response(manifest.dump());
    // The content-length header is the archive's true size, which the download's Started event
    // reports as contentLength.
    client->responses[kArchiveUrl] = {200, "OK", {{"content-length", std::to_string(archive.size())}},
                                      {std::string(archive.begin(), archive.end())}, {}, {}};
  }

  // A check that finds the update; its resource id.
  std::uint32_t found_update() {
    const auto answer = send(call("plugin:updater|check"));
    EXPECT_TRUE(answer && answer->ok) << body_of(answer);
    // A failed check is only recorded by EXPECT, so the caller goes on and gets whatever rid the
    // answer holds.
    return body_of(answer)["rid"].get<std::uint32_t>();
  }

  // The messages the channel delivered, in order.
  std::vector<Json> channel_messages(wickmere::CallbackId id) const {
    std::vector<Json> messages;
    // Messages are kept only if their callback matches id, in delivery order; "__CHANNEL__:41"
    // delivers under callback 41.
    for (const auto& delivered : platform.delivered) {
      if (delivered.callback == id) messages.push_back(delivered.data);
    }
    return messages;
  }

  static MinisignKeys* s_keys;
  static MinisignKeys* s_otherKeys;
  TempFolder apps;
  fs::path app = apps / "Kestrune.app";
  ByteVector archive;
  std::shared_ptr<FakeHttpClient> client = std::make_shared<FakeHttpClient>();
};
MinisignKeys* UpdaterGroupTest::s_keys = nullptr;
MinisignKeys* UpdaterGroupTest::s_otherKeys = nullptr;

// Settings the group cannot honour are caught when the shell is built: build returns an error and
// no shell exists for a call to reach.
TEST(UpdaterGroup, SettingsThatCannotBeHonouredStopTheShellFromBeingBuilt) {
  const std::pair<Json, std::string> cases[] = {
      {Json{{"endpoints", {kEndpoint}}}, "missing field `pubkey`"},
      {Json{{"endpoints", {"http://updates.test/latest.json"}}, {"pubkey", "k"}},
       "The configured updater endpoint must use a secure protocol like `https`."},
  };
  for (const auto& [settings, error] : cases) {
    wickmere::ShellBuilder builder(std::string(wickmere::testing::kTestKey), "");
    UpdaterSeams seams;
    seams.settings = settings;
    builder.add_group(make_updater_group(std::move(seams)));
    auto context = build_context(std::unique_ptr<EmbeddedAssets>{});
    ASSERT_TRUE(context.has_value());
    const auto shell = std::move(builder).build(std::move(*context));
    ASSERT_FALSE(shell.has_value());
    EXPECT_NE(shell.error().find(error), std::string::npos) << shell.error();
  }
}

TEST_F(UpdaterGroupTest, CheckAnswersTheRecordAndKeepsTheUpdate) {
  build_with({});
  publish("v1.0.2", base64(s_keys->sign(archive)));
  const auto answer = send(call("plugin:updater|check"));
  ASSERT_TRUE(answer && answer->ok) << body_of(answer);
  const Json record = body_of(answer);
  EXPECT_TRUE(record["rid"].is_number_unsigned());
  EXPECT_EQ(record["currentVersion"], "1.0.1");
  EXPECT_EQ(record["version"], "1.0.2");
  EXPECT_EQ(record["date"], "2026-03-01T10:00:00Z");
  EXPECT_EQ(record["body"], "Faster lists");
  // rawJson keeps the manifest exactly as sent ("v1.0.2"), while version holds the form without
  // the leading v.
  EXPECT_EQ(record["rawJson"]["version"], "v1.0.2");
  // The record's fields, and the manifest's, go out in their own order.
  const std::string wire = wickmere::encode_answer(wickmere::CallAnswer(*answer)).body;
  // The record starts with rid, and its fields keep their declared order rather than sorted order.
  EXPECT_TRUE(wire.starts_with(R"({"rid":)")) << wire;
  EXPECT_NE(wire.find(R"(,"currentVersion":"1.0.1","version":"1.0.2","date":)"), std::string::npos) << wire;
  EXPECT_NE(wire.find(R"("rawJson":{"version":"v1.0.2","notes")"), std::string::npos) << wire;
  // The check asks only for JSON; the download below asks for application/octet-stream instead.
  EXPECT_EQ(client->requests.back().headers, (HeaderList{{"accept", "application/json"}}));

  // Changing the fake's answer to 204 makes the same built shell answer null, meaning no update.
  client->responses[kEndpoint] = {204, "No Content", {}, {}, {}, {}};
  EXPECT_EQ(body_of(send(call("plugin:updater|check"))), Json(nullptr));

  // Each argument error is answered with an exact message: names with spaces, values with line
  // breaks, headers given as an object, and a proxy that does not parse as a URL.
  const std::pair<Json, std::string> refused[] = {
      {Json{{"headers", Json::array({Json::array({"bad name", "v"})})}}, "invalid HTTP header name"},
      {Json{{"headers", Json::array({Json::array({"x-ok", "line\nbreak"})})}}, "failed to parse header value"},
      {Json{{"headers", Json{{"x-ok", "v"}}}}, "invalid type for `headers`, expected a list of [name, value] pairs"},
      {Json{{"proxy", "not a proxy"}}, "relative URL without a base"},
  };
  for (const auto& [args, error] : refused) {
    const auto refusal = send(call("plugin:updater|check", args));
    ASSERT_TRUE(refusal.has_value());
    EXPECT_FALSE(refusal->ok);
    EXPECT_EQ(body_of(refusal), error);
  }
}

TEST_F(UpdaterGroupTest, DownloadAndInstallReportsProgressAndReplacesTheApplicationFolder) {
  build_with({});
  publish("1.0.2", base64(s_keys->sign(archive)));
  const auto rid = found_update();
  const auto answer =
      send(call("plugin:updater|download_and_install", Json{{"onEvent", "__CHANNEL__:41"}, {"rid", rid}}));
  ASSERT_TRUE(answer && answer->ok) << body_of(answer);
  EXPECT_EQ(body_of(answer), Json(nullptr));
  EXPECT_EQ(read_file(app / "Contents/MacOS/kestrune"), "new program");
  EXPECT_EQ(client->requests.back().headers, (HeaderList{{"accept", "application/octet-stream"}}));

  // Channel messages may arrive after the answer, so the platform runs until all four are
  // delivered.
  platform.run_until([&] { return channel_messages(41).size() == 4; });
  const auto messages = channel_messages(41);
  ASSERT_EQ(messages.size(), 4u);
  EXPECT_EQ(messages[0]["message"], Json::parse(R"({"event":"Started","data":{"contentLength":)" +
                                                std::to_string(archive.size()) + "}}"));
  EXPECT_EQ(messages[1]["message"]["event"], "Progress");
  EXPECT_EQ(messages[2]["message"], Json::parse(R"({"event":"Finished"})"));
  // The fourth message carries no event; it marks the channel's end.
  EXPECT_EQ(messages[3]["end"], true);
}

TEST_F(UpdaterGroupTest, ABadSignatureAnOlderReleaseOrAHostileArchiveChangesNothing) {
  build_with({});
  const std::string good = base64(s_keys->sign(archive));
  struct Case {
    std::string version;
    std::string signature;
    std::string error;
  };
  // The cases are a signature made with another key, an empty signature, and a genuine signature
  // on an archive whose own version, 1.0.2, disagrees with the offered 9.9.9.
  const Case cases[] = {
      {"1.0.2", base64(s_otherKeys->sign(archive)),
       "The signature was created with a different key than the one provided"},
      {"1.0.2", "", "Invalid encoding in minisign data"},
      // Signed by the maker, but an older release offered as a newer one: no rollback.
      {"9.9.9", good, "The update cannot be installed: its application folder is version 1.0.2, not the offered 9.9.9"},
  };
  for (const auto& c : cases) {
    // Each pass publishes again and runs a fresh check, so every download uses a new rid bound to
    // that manifest.
    publish(c.version, c.signature);
    const auto answer = send(call("plugin:updater|download_and_install",
                                  Json{{"onEvent", "__CHANNEL__:1"}, {"rid", found_update()}}));
    ASSERT_TRUE(answer.has_value());
    EXPECT_FALSE(answer->ok);
    EXPECT_EQ(body_of(answer), c.error);
    EXPECT_EQ(read_file(app / "Contents/MacOS/kestrune"), "old program");
  }
  // Signed by the maker, but hostile: refused by the extraction, the folder untouched.
  archive = make_tar_gz({folder_entry("K.app/"), symlink_entry("K.app/out", "/etc")});
  publish("1.0.2", base64(s_keys->sign(archive)));
  const auto answer =
      send(call("plugin:updater|download_and_install", Json{{"onEvent", "__CHANNEL__:2"}, {"rid", found_update()}}));
  ASSERT_TRUE(answer.has_value());
  EXPECT_FALSE(answer->ok);
  const std::string text = body_of(answer).get<std::string>();
  // Only the ends are compared, because the destination between them lies in a temporary path that
  // changes from run to run.
  EXPECT_TRUE(text.starts_with("failed to unpack `K.app/out` into `/")) << text;
  EXPECT_TRUE(text.ends_with("/out`")) << text;
  EXPECT_EQ(read_file(app / "Contents/MacOS/kestrune"), "old program");
}

TEST_F(UpdaterGroupTest, TheStartClearsWhatAnUnfinishedInstallationLeftBesideTheApplication) {
  // A leftover staging folder beside the application, of the form .kestrune-update-<suffix>, is
  // enough to be removed by build alone.
  write_file(apps / ".kestrune-update-a1b2c3/new/Contents/MacOS/kestrune", "half an update");
  build_with({});
  EXPECT_FALSE(fs::exists(apps / ".kestrune-update-a1b2c3"));
  EXPECT_EQ(read_file(app / "Contents/MacOS/kestrune"), "old program");
}

TEST_F(UpdaterGroupTest, DownloadThenInstallAndTheResourceIdRules) {
  build_with({});
  publish("1.0.2", base64(s_keys->sign(archive)));
  const auto rid = found_update();
  const auto downloaded = send(call("plugin:updater|download", Json{{"onEvent", "__CHANNEL__:7"}, {"rid", rid}}));
  ASSERT_TRUE(downloaded && downloaded->ok) << body_of(downloaded);
  // download answers a second id for the downloaded bytes; the application stays unchanged until
  // install is given both ids.
  const auto bytesRid = body_of(downloaded).get<std::uint32_t>();
  EXPECT_EQ(read_file(app / "Contents/MacOS/kestrune"), "old program");

  // An unknown bytesRid is refused with its number in the text, and the valid updateRid stays
  // usable for the next call.
  EXPECT_EQ(body_of(send(call("plugin:updater|install", Json{{"updateRid", rid}, {"bytesRid", 999}}))),
            "The resource id 999 is invalid.");
  const auto installed = send(call("plugin:updater|install", Json{{"updateRid", rid}, {"bytesRid", bytesRid}}));
  ASSERT_TRUE(installed && installed->ok) << body_of(installed);
  EXPECT_EQ(read_file(app / "Contents/MacOS/kestrune"), "new program");

  EXPECT_EQ(body_of(send(call("plugin:updater|download_and_install",
                              Json{{"onEvent", "__CHANNEL__:8"}, {"rid", 4242}}))),
            "The resource id 4242 is invalid.");
  // Request settings that cannot be sent are reported before an update the window does not hold.
  EXPECT_EQ(body_of(send(call("plugin:updater|download",
                              Json{{"onEvent", "__CHANNEL__:9"},
                                   {"rid", 4242},
                                   {"headers", Json::array({Json::array({"bad name", "v"})})}}))),
            "invalid HTTP header name");
  // onEvent must have the "__CHANNEL__:<id>" form; "channel 8" is refused even though rid is
  // valid.
  EXPECT_EQ(body_of(send(call("plugin:updater|download_and_install", Json{{"onEvent", "channel 8"}, {"rid", rid}}))),
            "invalid channel string");
}

TEST_F(UpdaterGroupTest, AFailedDownloadCanBeTriedAgainWithTheSameUpdate) {
  build_with({});
  publish("1.0.2", base64(s_keys->sign(archive)));
  const auto rid = found_update();
  // The good response is copied so it can be restored after the failing attempt.
  const auto good = client->responses[kArchiveUrl];
  client->responses[kArchiveUrl] = {404, "Not Found", {}, {}, {}, {}};
  const auto failed = send(call("plugin:updater|download_and_install", Json{{"onEvent", "__CHANNEL__:3"}, {"rid", rid}}));
  EXPECT_EQ(body_of(failed), "`Download request failed with status: 404 Not Found`");
  client->responses[kArchiveUrl] = good;
  // The same rid works after a failed download, because the failure did not use up the update.
  const auto retried = send(call("plugin:updater|download_and_install", Json{{"onEvent", "__CHANNEL__:4"}, {"rid", rid}}));
  ASSERT_TRUE(retried && retried->ok) << body_of(retried);
  EXPECT_EQ(read_file(app / "Contents/MacOS/kestrune"), "new program");
}

TEST_F(UpdaterGroupTest, AProgramOutsideAnApplicationFolderChecksButNeverInstalls) {
  UpdaterSeams seams;
  // This path has no .app folder above it, so the check still finds the update but installation is
  // refused.
  seams.executablePath = apps / "build/desktop/kestrune";
  write_file(*seams.executablePath, "bare build");
  build_with(std::move(seams));
  publish("1.0.2", base64(s_keys->sign(archive)));
  const auto rid = found_update();
  const auto answer = send(call("plugin:updater|download_and_install", Json{{"onEvent", "__CHANNEL__:5"}, {"rid", rid}}));
  ASSERT_TRUE(answer.has_value());
  EXPECT_FALSE(answer->ok);
  EXPECT_NE(body_of(answer).get<std::string>().find("not inside an application folder"), std::string::npos);
  EXPECT_EQ(read_file(apps / "build/desktop/kestrune"), "bare build");
  EXPECT_EQ(read_file(app / "Contents/MacOS/kestrune"), "old program");
}

TEST_F(UpdaterGroupTest, ADeclinedPrivilegedStepLeavesTheOldApplication) {
  UpdaterSeams seams;
  // Every exchange of folders fails with permission_denied, and the default privileged step
  // refuses too, so no way remains to put the new application in place.
  seams.moves.exchange = [](const fs::path&, const fs::path&) {
    return std::make_error_code(std::errc::permission_denied);
  };
  build_with(std::move(seams));
  publish("1.0.2", base64(s_keys->sign(archive)));
  const auto answer = send(call("plugin:updater|download_and_install",
                                Json{{"onEvent", "__CHANNEL__:6"}, {"rid", found_update()}}));
  EXPECT_EQ(body_of(answer), "Failed to move the new app into place");
  EXPECT_EQ(read_file(app / "Contents/MacOS/kestrune"), "old program");
}

}  // namespace
}  // namespace kestrune::updater
