// The store group through the shell, as the page calls it: the granted commands, load, get,
// set and save, the change event, the automatic save, the data folder and the exit hook.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <set>

#include "groups/store/store_file_reader.hpp"
#include "groups/store/store_group_state.hpp"
#include "shell/fake_timers.hpp"
#include "shell/shell_fixture.hpp"
#include "temporary_folder.hpp"

namespace kestrune::store {
namespace {

using namespace std::chrono_literals;
using wickmere::testing::ShellFixture;

class StoreGroup : public ShellFixture {
 protected:
  // Set before build so the group finds its data folder inside this test's temporary folder;
  // TearDown removes it so no later test inherits it.
  void SetUp() override {
    // Relative paths land in $XDG_DATA_HOME/com.quorvane.kestrune.
    ::setenv("XDG_DATA_HOME", m_data.path().c_str(), 1);
    build({}, timers);
  }
  void TearDown() override { ::unsetenv("XDG_DATA_HOME"); }

  // Where relative store paths resolve; several tests check it is still missing before the first
  // write.
  std::filesystem::path folder() const { return m_data.path() / "com.quorvane.kestrune"; }

  // The JSON value of an ok answer; the test fails on an error answer.
  Json ok(const std::string& command, Json args = Json::object()) {
    // EXPECT rather than ASSERT: a failed call is reported, yet its body is still returned so the
    // test can go on comparing.
    auto answer = send(call("plugin:store|" + command, std::move(args)));
    EXPECT_TRUE(answer && answer->ok) << command << ": " << body_of(answer);
    return body_of(answer);
  }
  // The text of an error answer; the test fails on an ok answer.
  std::string error(const std::string& command, Json args = Json::object()) {
    auto answer = send(call("plugin:store|" + command, std::move(args)));
    EXPECT_TRUE(answer && !answer->ok) << command << " answered " << body_of(answer);
    const Json body = body_of(answer);
    // An error body that is not a string is given as its JSON text, so it can still be compared as
    // one.
    return body.is_string() ? body.get<std::string>() : body.dump();
  }
  // Loads with a 200 ms automatic save and answers the resource id that the other commands take as
  // "rid".
  std::uint32_t load(const std::string& path = "inventory.json", Json options = {{"autoSave", 200}}) {
    return ok("load", {{"path", path}, {"options", std::move(options)}}).get<std::uint32_t>();
  }

  TemporaryFolder m_data;
  // One fake clock shared by the shell and the test, so a delayed save runs only when the test
  // advances it.
  std::shared_ptr<wickmere::testing::FakeTimers> timers = std::make_shared<wickmere::testing::FakeTimers>();
};

// The shell routes every granted store command to the group: an unknown store, never "not
// found" or "not allowed".
TEST_F(StoreGroup, EveryGrantedCommandReachesTheGroup) {
  // Collects the command names granted under the "plugin:store|" prefix, with the prefix cut off.
  std::set<std::string> granted;
  for (const auto& [key, grants] : shell().context().commandAuthority.grantedCommands) {
    if (key.starts_with("plugin:store|"))
      granted.insert(key.substr(std::string_view("plugin:store|").size()));
  }
  EXPECT_EQ(granted.size(), 14u);
  for (const auto& name : granted) {
    // load and get_store name a path, not a rid, so only the others are sent, each with a rid no
    // load answered; the group's own refusal shows the call passed the shell's routing and grants.
    if (name == "load" || name == "get_store") continue;
    EXPECT_EQ(error(name, {{"rid", 4242}, {"key", "k"}}), "The resource id 4242 is invalid.") << name;
  }
}

TEST_F(StoreGroup, LoadGetSetSaveAsThePageCallsThem) {
  const auto rid = load();
  EXPECT_FALSE(std::filesystem::exists(folder())) << "no folder before the first write";
  // get answers a pair, the value and whether the key exists, so a missing key is [null, false].
  EXPECT_EQ(ok("get", {{"rid", rid}, {"key", "inventory-data"}}), Json::parse("[null, false]"));
  const Json state = Json::parse(R"({"items": [{"cost": 12.5, "name": "Bowl \"blue\""}], "nextNumber": 2})");
  EXPECT_EQ(ok("set", {{"rid", rid}, {"key", "inventory-data"}, {"value", state}}), nullptr);
  EXPECT_EQ(ok("get", {{"rid", rid}, {"key", "inventory-data"}}), Json::array({state, true}));
  EXPECT_EQ(ok("save", {{"rid", rid}}), nullptr);
  EXPECT_EQ(file_text(folder() / "inventory.json"),
            "{\n  \"inventory-data\": {\n    \"items\": [\n      {\n        \"cost\": 12.5,\n"
            "        \"name\": \"Bowl \\\"blue\\\"\"\n      }\n    ],\n    \"nextNumber\": 2\n  }\n}");
  // The set started the 200 ms timer; the save must stop it so the same state is not written again
  // later.
  EXPECT_EQ(timers->pending(), 0u) << "save cancels the timer that set started";
}

TEST_F(StoreGroup, EveryChangeIsAnnouncedToEveryListenerInTheOrderMade) {
  const auto rid = load();
  // Registers handler 77; each change event then reaches the fake platform as a delivery carrying
  // that callback.
  ASSERT_TRUE(send(call("plugin:event|listen", {{"event", "store://change"}, {"handler", 77}}))->ok);
  for (int i = 1; i <= 20; ++i) ok("set", {{"rid", rid}, {"key", "k"}, {"value", {i, "x"}}});
  ok("delete", {{"rid", rid}, {"key", "k"}});
  // Twenty sets and one delete make 21 events; run_until pumps the main thread's tasks until all
  // are delivered.
  platform.run_until([&] { return platform.delivered.size() == 21; });
  ASSERT_EQ(platform.delivered.size(), 21u);
  const auto path = (folder() / "inventory.json").native();
  for (int i = 1; i <= 20; ++i) {
    EXPECT_EQ(platform.delivered[i - 1].callback, 77u);
    EXPECT_EQ(
        platform.delivered[i - 1].data["payload"],
        (Json{{"path", path}, {"resourceId", rid}, {"key", "k"}, {"value", {i, "x"}}, {"exists", true}}));
  }
  // A delete announces the key with a null value and exists false, the form get gives for a
  // missing key.
  EXPECT_EQ(platform.delivered[20].data["payload"],
            (Json{{"path", path}, {"resourceId", rid}, {"key", "k"}, {"value", nullptr}, {"exists", false}}));
}

TEST_F(StoreGroup, TheChangeIsAnnouncedBeforeTheSetAnswers) {
  const auto rid = load();
  ASSERT_TRUE(send(call("plugin:event|listen", {{"event", "store://change"}, {"handler", 5}}))->ok);
  for (int i = 0; i < 20; ++i) {
    // Cleared each round, so exactly one delivery, carrying value i, is this set's event alone.
    platform.delivered.clear();
    ok("set", {{"rid", rid}, {"key", "k"}, {"value", i}});
    // `ok` stops running the main thread's tasks at the answer: the event's must be done by then.
    ASSERT_EQ(platform.delivered.size(), 1u) << "set " << i;
    EXPECT_EQ(platform.delivered[0].data["payload"]["value"], i);
  }
}

// Sends each call without waiting for the one before, as the page's promises do, and waits for
// every answer.
std::vector<wickmere::CallAnswer> send_together(wickmere::Shell& shell,
                                                wickmere::testing::FakePlatform& platform,
                                                std::vector<wickmere::IncomingCall> calls) {
  // One slot per call in call order, shared with each callback, so answers may come in any order
  // and each lands in its own place.
  auto answers = std::make_shared<std::vector<std::optional<wickmere::CallAnswer>>>(calls.size());
  for (std::size_t i = 0; i < calls.size(); ++i) {
    shell.handle_call(std::move(calls[i]),
                      [answers, i](wickmere::CallAnswer a) { (*answers)[i] = std::move(a); });
  }
  platform.run_until(
      [&] { return std::ranges::all_of(*answers, [](const auto& a) { return a.has_value(); }); });
  std::vector<wickmere::CallAnswer> done;
  for (auto& answer : *answers) {
    EXPECT_TRUE(answer.has_value() && answer->ok);
    // A missing or failed answer fails the EXPECT and a missing one is left out, so the result can
    // be shorter than the calls sent.
    if (answer) done.push_back(std::move(*answer));
  }
  return done;
}

// A state of the page's shape tagged by "which", so a test can tell which of two sets is stored;
// 20,000 items make a value far larger than one item's.
Json inventory(int items, std::string_view which) {
  Json list = Json::array();
  for (int i = 0; i < items; ++i) {
    list.push_back({{"id", "i" + std::to_string(i)},
                    {"name", std::string(which) + " item " + std::to_string(i)},
                    {"cost", i + 0.25},
                    {"status", "instock"}});
  }
  return {{"items", std::move(list)}, {"nextNumber", items + 1}, {"which", which}};
}

TEST_F(StoreGroup, CallsOnAStoreTakeEffectInTheOrderSentWhateverTheirSize) {
  const auto rid = load();
  const auto path = folder() / "inventory.json";
  const Json big = inventory(20'000, "earlier");
  const Json small = inventory(1, "later");
  auto set = [&](const Json& value) {
    return call("plugin:store|set", {{"rid", rid}, {"key", "k"}, {"value", value}});
  };
  const auto save = call("plugin:store|save", {{"rid", rid}});
  for (int round = 0; round < 6; ++round) {
    // A large set, then a small one for the same key, neither waiting for the other.
    send_together(shell(), platform, {set(big), set(small)});
    // Had the small set been applied before the big one, the big one would now be stored; "later"
    // must be.
    ASSERT_EQ(ok("get", {{"rid", rid}, {"key", "k"}})[0]["which"], "later") << "round " << round;
    // Two set + save pairs sent together, as `Promise.all` of two saves of the page sends them:
    // both sets first, then both saves.
    send_together(shell(), platform, {set(big), set(small), save, save});
    ASSERT_EQ(ok("get", {{"rid", rid}, {"key", "k"}})[0]["which"], "later") << "round " << round;
    // The file is read back with read_store_file, so the check covers what reached the disk after
    // both saves, not only what get answers.
    auto entries = read_store_file(path);
    ASSERT_TRUE(entries.has_value()) << entries.error();
    ASSERT_EQ(entries->at("k")["which"], "later") << "round " << round;
  }
}

// A disk on which the reading of one store's file waits until the test lets it go, as a slow or
// network disk holds `open()`.
class SlowDisk {
 public:
  // Names the one path whose reading blocks, and clears m_reading so wait_for_reading waits for a
  // read begun after this call.
  void hold(std::filesystem::path path) {
    std::lock_guard lock(m_mutex);
    m_held = std::move(path);
    m_reading = false;
  }
  // Clears the held path and wakes the blocked reader; TearDown calls it so no reading thread
  // stays blocked.
  void release() {
    std::lock_guard lock(m_mutex);
    m_held.reset();
    m_changed.notify_all();
  }
  // Whether the held file's reading has begun (and not yet been let go).
  bool wait_for_reading() {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::seconds(30), [&] { return m_reading; });
  }
  bool reading() {
    std::lock_guard lock(m_mutex);
    // True only between the held read beginning and release.
    return m_reading && m_held;
  }
  std::expected<SharedEntries, std::string> read(const std::filesystem::path& path) {
    {
      std::unique_lock lock(m_mutex);
      // Only the held path blocks; any other file is read at once.
      if (path == m_held) {
        m_reading = true;
        m_changed.notify_all();
        // wait gives up the mutex while blocked, so hold, release and reading still run on the
        // test's thread.
        m_changed.wait(lock, [&] { return !m_held; });
      }
    }
    // The real read runs after the lock is dropped, so no file's reading holds the mutex.
    return load_store_file(path);
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  // The path whose read blocks; empty when nothing is held.
  std::optional<std::filesystem::path> m_held;
  // Set by read when the held path's read begins, cleared by hold.
  bool m_reading = false;
};

// Regression: the group's calls ran one after another whatever their store, so a store whose
// file a slow disk held up held every call on the page's own store too (and at quit, one stuck
// past its limit kept the sets behind it from ever running).
class StoreGroupOnASlowDisk : public StoreGroup {
 protected:
  void SetUp() override {
    StoreGroup::SetUp();
    // A second build gives the shell a store group whose collection reads every file through the
    // SlowDisk; the lambda keeps its own shared pointer to the disk.
    auto state = std::make_shared<StoreGroupState>();
    state->collection.read_files_with(
        [disk = m_disk](const std::filesystem::path& path) { return disk->read(path); });
    build({kestrune::store_group(state)}, timers);
  }
  void TearDown() override {
    // Released before the base TearDown, so a held read ends before the shell goes.
    m_disk->release();
    StoreGroup::TearDown();
  }

  using Answers = std::shared_ptr<std::vector<std::optional<wickmere::CallAnswer>>>;
  // Sends the calls without waiting, as the page's promises do.
  Answers send_without_waiting(std::vector<wickmere::IncomingCall> calls) {
    // Every call is handed to the shell before any answer is awaited; the answers fill their slots
    // later.
    auto answers = std::make_shared<std::vector<std::optional<wickmere::CallAnswer>>>(calls.size());
    for (std::size_t i = 0; i < calls.size(); ++i) {
      shell().handle_call(std::move(calls[i]),
                          [answers, i](wickmere::CallAnswer a) { (*answers)[i] = std::move(a); });
    }
    return answers;
  }
  void wait_for_every_answer(const Answers& answers) {
    // ASSERT: if run_until gives up before every slot is filled, the test stops rather than read
    // empty answers.
    ASSERT_TRUE(platform.run_until(
        [&] { return std::ranges::all_of(*answers, [](const auto& a) { return a.has_value(); }); }));
    for (const auto& answer : *answers) ASSERT_TRUE(answer->ok) << body_of(answer);
  }
  // The page's own store, set and saved while the slow one is still being read.
  void set_and_save_while_held(std::uint32_t rid, const std::string& value) {
    // The page's own store must answer set and save and write its file while reading() still shows
    // the other store's read held.
    ok("set", {{"rid", rid}, {"key", "k"}, {"value", value}});
    ok("save", {{"rid", rid}});
    EXPECT_TRUE(m_disk->reading());
    EXPECT_EQ(file_text(folder() / "inventory.json"), "{\n  \"k\": \"" + value + "\"\n}");
  }

  std::shared_ptr<SlowDisk> m_disk = std::make_shared<SlowDisk>();
};

TEST_F(StoreGroupOnASlowDisk, ALoadHeldUpHoldsOnlyTheCallsOnItsOwnStore) {
  const auto rid = load();
  // The three calls name one file three ways: a relative load, a get_store by that path, and a
  // load by its absolute path.
  m_disk->hold(folder() / "slow.json");
  auto slow = send_without_waiting({
      call("plugin:store|load", {{"path", "slow.json"}}),
      call("plugin:store|get_store", {{"path", "slow.json"}}),
      call("plugin:store|load", {{"path", (folder() / "slow.json").native()}}),
  });
  // Waits until the read has begun, so the page's calls that follow are known to run while it is
  // held.
  ASSERT_TRUE(m_disk->wait_for_reading());
  set_and_save_while_held(rid, "set while the other store is read");

  m_disk->release();
  wait_for_every_answer(slow);
  const Json slowRid = body_of((*slow)[0]);
  // get_store sent after the load must answer that load's id, not null; the absolute path must
  // reach the same store.
  EXPECT_EQ(body_of((*slow)[1]), slowRid) << "get_store ran before the load sent before it";
  EXPECT_EQ(body_of((*slow)[2]), slowRid);
  EXPECT_NE(slowRid, rid);
}

TEST_F(StoreGroupOnASlowDisk, AReloadHeldUpKeepsTheLaterCallsOnItsStoreBehindIt) {
  const auto rid = load();
  const auto slowRid = load("slow.json");
  // Writes slow.json, as "{}" for an empty store, so the reload has a file to read and the hold
  // catches that read.
  ok("save", {{"rid", slowRid}});
  m_disk->hold(folder() / "slow.json");
  auto slow = send_without_waiting({
      call("plugin:store|reload", {{"rid", slowRid}}),
      call("plugin:store|set", {{"rid", slowRid}, {"key", "k"}, {"value", "set after the reload"}}),
      call("plugin:store|get", {{"rid", slowRid}, {"key", "k"}}),
  });
  ASSERT_TRUE(m_disk->wait_for_reading());
  set_and_save_while_held(rid, "set while the other store is read again");

  m_disk->release();
  wait_for_every_answer(slow);
  // Had the set run before the reload, the reload would have replaced it with the file's "{}" and
  // the get would answer [null, false].
  EXPECT_EQ(body_of((*slow)[2]), Json::parse(R"(["set after the reload", true])"))
      << "the set or the get overtook the reload";
}

TEST_F(StoreGroup, PathsOutsideTheDataFolderAreRefusedAndALinkInsideIsFollowed) {
  // A path climbing out, one climbing out after a subfolder, a sibling of the data folder in the
  // same temporary folder, and an absolute system path.
  for (std::string outside : {std::string("../inventory.json"), std::string("sub/../../../x.json"),
                              (m_data.path() / "elsewhere.json").native(), std::string("/etc/passwd")}) {
    EXPECT_EQ(
        error("load", {{"path", outside}}),
        "the store path \"" + outside + "\" is outside the application's data folder " + folder().native());
    // get_store is refused too; only the start of its text is compared.
    EXPECT_EQ(error("get_store", {{"path", outside}}).substr(0, 15), "the store path ") << outside;
  }
  // The user keeps the inventory on another disk, linked from the data folder.
  TemporaryFolder other;
  write_text(other.path() / "real.json", R"({"k": "kept elsewhere"})");
  std::filesystem::create_directories(folder());
  // The link's own path is inside the data folder; the load accepts it and reads the file it
  // points to outside.
  std::filesystem::create_symlink(other.path() / "real.json", folder() / "inventory.json");
  const auto rid = load();
  EXPECT_EQ(ok("get", {{"rid", rid}, {"key", "k"}}), Json::parse(R"(["kept elsewhere", true])"));
  ok("set", {{"rid", rid}, {"key", "k"}, {"value", "saved through the link"}});
  ok("save", {{"rid", rid}});
  // The save writes into the link's target and leaves the link itself in place.
  EXPECT_TRUE(std::filesystem::is_symlink(folder() / "inventory.json"));
  EXPECT_EQ(file_text(other.path() / "real.json"), "{\n  \"k\": \"saved through the link\"\n}");
}

// A save writes a temporary file beside the store's, named after it and 14 bytes longer. A name
// of 242 to 255 bytes was once loaded, took every set, and failed every write.
TEST_F(StoreGroup, ANameOrAPathTooLongForTheSavesTemporaryFileIsRefusedAtLoad) {
  // A relative path whose file's whole path is `length` bytes, in folders of 200-byte names.
  const auto path_of_length = [&](std::size_t length) {
    // Takes off the data folder's path and its slash; while more than 241 bytes remain it adds a
    // 200-byte folder and slash (201 bytes), so the last name is at most 241 bytes and only the
    // path rule can refuse it.
    std::string path;
    std::size_t left = length - folder().native().size() - 1;
    for (; left > 241; left -= 201) path += std::string(200, 'd') + "/";
    return path + std::string(left, 'n');
  };
  const struct {
    std::string name;
    std::string refusal;  // empty: loaded and saved
  } cases[] = {
      {std::string(241, 'n'), ""},
      {std::string(242, 'n'),
       "its file name is 242 bytes long, and a file that is replaced safely may have a file name of "
       "at most 241 bytes (the temporary file written beside it has a file name 14 bytes longer)"},
      {std::string(255, 'n'), "its file name is 255 bytes long, and a file that"},
      {std::string(256, 'n'), "its file name is 256 bytes long, and a file that"},
      {path_of_length(4081), ""},
      {path_of_length(4082),
       "its path is 4082 bytes long, and a file that is replaced safely may have a path of at most "
       "4081 bytes (the temporary file written beside it has a path 14 bytes longer)"},
  };
  // Lengths on each side of both limits: 241 and 4081 are loaded and saved, 242 and 4082 refused;
  // for 255 and 256 only the refusal's start is given, which starts_with compares.
  for (const auto& c : cases) {
    const auto where = folder() / c.name;
    if (c.refusal.empty()) {
      const auto rid = load(c.name);
      ok("set", {{"rid", rid}, {"key", "k"}, {"value", 1}});
      ok("save", {{"rid", rid}});
      EXPECT_EQ(file_text(where), "{\n  \"k\": 1\n}") << where.native().size();
    } else {
      EXPECT_TRUE(error("load", {{"path", c.name}, {"options", {{"autoSave", 0}}}})
                      .starts_with("the store path \"" + c.name + "\" cannot be saved: " + c.refusal))
          << c.refusal;
      // The error_code form lets exists answer false for a name the system will not look up,
      // instead of throwing.
      std::error_code tooLongToLookUp;
      EXPECT_FALSE(std::filesystem::exists(where, tooLongToLookUp));
    }
  }
}

TEST_F(StoreGroup, ANamedPipeOrADeviceIsRefusedAtOnceAndHoldsNoOtherCallUp) {
  std::filesystem::create_directories(folder());
  // A plain open of a named pipe for reading waits for a writer, and /dev/zero never ends, so both
  // must be refused by their file type.
  ASSERT_EQ(::mkfifo((folder() / "pipe.json").c_str(), 0600), 0);
  std::filesystem::create_symlink("/dev/zero", folder() / "zero.json");
  EXPECT_EQ(error("load", {{"path", "pipe.json"}}), std::string(kUnreadFilePrefix) +
                                                        (folder() / "pipe.json").native() +
                                                        ": not a regular file (a named pipe)");
  EXPECT_EQ(error("load", {{"path", "zero.json"}}), std::string(kUnreadFilePrefix) +
                                                        (folder() / "zero.json").native() +
                                                        ": not a regular file (a character device)");
  // After both refusals the group still answers a normal load at once.
  const auto rid = load();
  EXPECT_EQ(ok("length", {{"rid", rid}}), 0);
  // Runs the end-of-run saves; the refused pipe must still be a pipe afterwards.
  shell().exit_hooks();
  EXPECT_EQ(std::filesystem::status(folder() / "pipe.json").type(), std::filesystem::file_type::fifo);
}

TEST_F(StoreGroup, ALinkToAMissingFileIsUnreadableAndNeverWrittenOver) {
  std::filesystem::create_directories(folder());
  const std::filesystem::path target = "/nonexistent-disk/kestrune/inventory.json";
  // The link points to a file that does not exist; the refusal names the target, and the
  // end-of-run save must leave the link as it was.
  std::filesystem::create_symlink(target, folder() / "inventory.json");
  EXPECT_EQ(error("load", {{"path", "inventory.json"}}),
            std::string(kUnreadFilePrefix) + (folder() / "inventory.json").native() +
                ": No such file or directory (the link points to " + target.native() + ")");
  shell().exit_hooks();
  EXPECT_TRUE(std::filesystem::is_symlink(folder() / "inventory.json"));
  EXPECT_EQ(std::filesystem::read_symlink(folder() / "inventory.json"), target);
}

TEST_F(StoreGroup, AValueAsDeepAsACallMayCarryIsSavedAndReadBack) {
  const auto rid = load();
  // The call's body is one level more than the value; the file's outer object is one level too.
  std::string deepest = "0";
  // The value gets kMaxStoreDepth - 1 arrays around 0; with the call's object around it, the body
  // is kMaxStoreDepth levels.
  for (std::size_t i = 1; i < kMaxStoreDepth; ++i) deepest = "[" + deepest + "]";
  const std::string body = R"({"rid": )" + std::to_string(rid) + R"(, "key": "k", "value": )" + deepest + "}";
  // Sent as raw text with with_body, so the shell reads exactly this depth.
  ASSERT_TRUE(send(with_body("plugin:store|set", "application/json", body))->ok);
  ok("save", {{"rid", rid}});
  // reload reads the saved file, whose outer object and key also make kMaxStoreDepth levels, so
  // the file reader must accept that depth.
  EXPECT_EQ(ok("reload", {{"rid", rid}}), nullptr);
  EXPECT_EQ(ok("get", {{"rid", rid}, {"key", "k"}})[0], Json::parse(deepest));
}

TEST_F(StoreGroup, GetAnswersTheValuesThatWereSetBeforeAndAfterTheFileIsReadAgain) {
  // Answers are made from the stored text: equal as values to what was set, though a number
  // may be spelled otherwise (0.000001 comes back as 1e-6, 100.0 as 100.0 where 1E2 was sent).
  const Json values[] = {
      Json::parse(R"({"items": [{"cost": 12.5, "name": "Bowl \"blue\"\n", "sold": true}], "nextNumber": 2})"),
      Json::parse(
          R"([0.000001, 1E2, 3.0, -0.0, 1e21, 9007199254740993, -9223372036854775808, 18446744073709551615])"),
      Json::parse(R"(["\u0001\u001b\u007f/ \u00e9\ud83d\ude00", {"": null, " ": [], "a b": {}}])"),
      Json::parse("123456789012345678901234"),
      nullptr,
      true,
      "text",
      0,
  };
  const auto rid = load();
  // Each value must come back equal from get, again after save and reload, and through values and
  // entries as well.
  for (const Json& value : values) {
    ok("set", {{"rid", rid}, {"key", "k"}, {"value", value}});
    EXPECT_EQ(ok("get", {{"rid", rid}, {"key", "k"}}), Json::array({value, true})) << value;
    ok("save", {{"rid", rid}});
    ok("reload", {{"rid", rid}});
    EXPECT_EQ(ok("get", {{"rid", rid}, {"key", "k"}}), Json::array({value, true})) << "read again: " << value;
    EXPECT_EQ(ok("values", {{"rid", rid}}), Json::array({value})) << value;
    EXPECT_EQ(ok("entries", {{"rid", rid}}), Json::array({Json::array({"k", value})})) << value;
  }
}

TEST_F(StoreGroup, ASetWithoutSaveIsWrittenWhenTheDelayRunsOut) {
  const auto rid = load();
  ok("set", {{"rid", rid}, {"key", "k"}, {"value", 1}});
  // At 199 ms nothing is written; one more millisecond reaches the 200 ms delay and the file
  // appears.
  timers->advance(199ms);
  EXPECT_FALSE(std::filesystem::exists(folder() / "inventory.json"));
  timers->advance(1ms);
  EXPECT_EQ(file_text(folder() / "inventory.json"), "{\n  \"k\": 1\n}");
}

TEST_F(StoreGroup, OverlappingSavesEndWithTheStateOfTheSaveThatBeganLater) {
  const auto rid = load();
  const auto path = folder() / "inventory.json";
  Json big = Json::array();
  for (int i = 0; i < 2000; ++i) big.push_back({{"name", "item " + std::to_string(i)}, {"cost", i + 0.5}});
  // The earlier value's 2000 items make its save larger than the later one's; 20 rounds give the
  // two saves many chances to overlap.
  for (int round = 0; round < 20; ++round) {
    // As two quick actions of the page: the first one's save is still on its way when the
    // second one's set and save arrive.
    ok("set",
       {{"rid", rid}, {"key", "k"}, {"value", {{"round", round}, {"which", "earlier"}, {"items", big}}}});
    auto earlier = std::make_shared<std::optional<wickmere::CallAnswer>>();
    // The earlier save is only handed to the shell; its answer is collected after the later set
    // and save.
    shell().handle_call(call("plugin:store|save", {{"rid", rid}}),
                        [earlier](wickmere::CallAnswer a) { *earlier = std::move(a); });
    ok("set", {{"rid", rid}, {"key", "k"}, {"value", {{"round", round}, {"which", "later"}}}});
    ok("save", {{"rid", rid}});
    platform.run_until([&] { return earlier->has_value(); });
    ASSERT_TRUE(earlier->has_value() && (*earlier)->ok);
    auto entries = read_store_file(path);
    ASSERT_TRUE(entries.has_value()) << entries.error();
    // Once both saves have answered, the file holds the later state.
    ASSERT_EQ(entries->at("k"), (Json{{"round", round}, {"which", "later"}})) << "round " << round;
  }
}

TEST_F(StoreGroup, TheAutoSaveOptionGivesTheDelay) {
  // A number gives its delay in milliseconds; true, an empty object and null all give 100 ms;
  // false starts no timer.
  const struct {
    Json options;
    std::optional<std::chrono::milliseconds> delay;  // none: never written by a set
  } cases[] = {
      {{{"autoSave", 200}}, 200ms},
      {{{"autoSave", true}}, 100ms},
      {Json::object(), 100ms},
      {nullptr, 100ms},
      {{{"autoSave", false}}, std::nullopt},
  };
  int n = 0;
  for (const auto& c : cases) {
    // A new file name for each case, since loading a path already open answers the store already
    // open.
    const std::string name = "delay" + std::to_string(n++) + ".json";
    const auto rid = load(name, c.options);
    ok("set", {{"rid", rid}, {"key", "k"}, {"value", 1}});
    const auto path = folder() / name;
    if (!c.delay) {
      EXPECT_EQ(timers->pending(), 0u) << c.options;
      continue;
    }
    timers->advance(*c.delay - 1ms);
    EXPECT_FALSE(std::filesystem::exists(path)) << c.options;
    timers->advance(1ms);
    EXPECT_TRUE(std::filesystem::exists(path)) << c.options;
  }
  // Negative, fractional and text delays, options that are not an object, and the largest unsigned
  // 64-bit number are all refused with the same text.
  for (Json wrong : {Json{{"autoSave", -1}}, Json{{"autoSave", 1.5}}, Json{{"autoSave", "200"}}, Json("fast"),
                     Json{{"autoSave", 18446744073709551615ULL}}}) {
    EXPECT_EQ(error("load", {{"path", "wrong.json"}, {"options", wrong}}),
              "invalid args `options` for command `load`: an object whose autoSave is a whole number of "
              "milliseconds, true or false")
        << wrong;
  }
}

TEST_F(StoreGroup, LoadingThePathAgainAnswersTheSameIdWithoutReadingTheFile) {
  std::filesystem::create_directories(folder());
  write_text(folder() / "inventory.json", R"({"k": "from the file"})");
  const auto rid = load();
  ok("set", {{"rid", rid}, {"key", "k"}, {"value", "set since"}});
  write_text(folder() / "inventory.json", R"({"k": "changed on disk"})");
  // Loading again answers the same id without reading the file, so "changed on disk" never shows
  // and the unsaved set survives.
  EXPECT_EQ(load(), rid);
  EXPECT_EQ(load((folder() / "inventory.json").native()), rid) << "the absolute path of the same file";
  EXPECT_EQ(load("./inventory.json"), rid);
  EXPECT_EQ(ok("get", {{"rid", rid}, {"key", "k"}}), Json::array({"set since", true}));
  // get_store finds an open store by path and answers null for one never loaded; a file in another
  // folder gets its own id.
  EXPECT_EQ(ok("get_store", {{"path", "inventory.json"}}), rid);
  EXPECT_EQ(ok("get_store", {{"path", "other.json"}}), nullptr);
  const auto other = load((folder() / "elsewhere" / "x.json").native());
  EXPECT_NE(other, rid);
}

TEST_F(StoreGroup, ADamagedFileIsRefusedAndNeverWrittenOverNotEvenAtTheEnd) {
  const struct {
    std::string_view name;
    std::string_view text;
  } cases[] = {
      {"truncated.json", "{\n  \"inventory-data\": {\n    \"items\": ["},
      {"number.json", "12"},
      {"utf8.json", "{\"inventory-data\": \"\xff\xfe\"}"},
      {"overflow.json", "{\"inventory-data\": 1e400}"},
      {"nul.json", std::string_view("{\"inventory-data\": 1}\0{}", 24)},
  };
  std::filesystem::create_directories(folder());
  for (const auto& c : cases) {
    const auto path = folder() / c.name;
    write_text(path, c.text);
    // Each damaged form is refused at load with its path; what follows the path is the reader's
    // cause.
    const std::string refused = error("load", {{"path", c.name}});
    EXPECT_TRUE(refused.starts_with(
        "the saved file could not be read and was left untouched: " + path.native() + ": "))
        << refused;
  }
  // The end-of-run saves leave each refused file byte for byte as it was.
  shell().exit_hooks();
  for (const auto& c : cases) EXPECT_EQ(file_text(folder() / c.name), c.text) << c.name;
}

TEST_F(StoreGroup, TheEndOfTheLoopWritesEveryOpenStoreAndAFirstRunLeavesAnEmptyObject) {
  // Nothing is set on this store, yet the end of the run writes it as "{}"; the other keeps 3.0
  // with its point.
  load();
  const auto other = load("other.json");
  ok("set", {{"rid", other}, {"key", "k"}, {"value", 3.0}});
  shell().exit_hooks();
  EXPECT_EQ(file_text(folder() / "inventory.json"), "{}");
  EXPECT_EQ(file_text(folder() / "other.json"), "{\n  \"k\": 3.0\n}");
}

TEST_F(StoreGroup, TheOtherCommandsKeepTheirPlainMeaning) {
  const auto rid = load();
  const Json r = {{"rid", rid}};
  auto with = [&](Json extra) {
    extra["rid"] = rid;
    return extra;
  };
  ok("set", with({{"key", "b"}, {"value", 2}}));
  ok("set", with({{"key", "a"}, {"value", {{"x", 1}}}}));
  EXPECT_EQ(ok("has", with({{"key", "a"}})), true);
  EXPECT_EQ(ok("has", with({{"key", "z"}})), false);
  // keys, values and entries follow key order, "a" before "b", though "b" was set first.
  EXPECT_EQ(ok("keys", r), Json::parse(R"(["a", "b"])"));
  EXPECT_EQ(ok("values", r), Json::parse(R"([{"x": 1}, 2])"));
  EXPECT_EQ(ok("entries", r), Json::parse(R"([["a", {"x": 1}], ["b", 2]])"));
  EXPECT_EQ(ok("length", r), 2);
  // delete answers whether the key was there: true the first time, false the second.
  EXPECT_EQ(ok("delete", with({{"key", "a"}})), true);
  EXPECT_EQ(ok("delete", with({{"key", "a"}})), false);
  EXPECT_EQ(ok("save", r), nullptr);
  EXPECT_EQ(file_text(folder() / "inventory.json"), "{\n  \"b\": 2\n}");

  ok("clear", r);
  EXPECT_EQ(ok("length", r), 0);
  ok("set", with({{"key", "c"}, {"value", 1}}));
  // After clear and reset the file still holds the saved state, as the reload below shows.
  ok("reset", r);
  EXPECT_EQ(ok("keys", r), Json::array());

  // reload takes the file again: what was saved, not what was cleared since.
  EXPECT_EQ(ok("reload", r), nullptr);
  EXPECT_EQ(ok("entries", r), Json::parse(R"([["b", 2]])"));
  // A damaged file makes reload refuse, and the entries held before stay, so get still answers 2.
  write_text(folder() / "inventory.json", "{\"b\": ");
  EXPECT_TRUE(error("reload", r).starts_with("the saved file could not be read and was left untouched: "));
  EXPECT_EQ(ok("get", with({{"key", "b"}})), Json::parse("[2, true]"));
}

TEST_F(StoreGroup, ArgumentsOfTheWrongFormAreRefusedWithTheFirstProblem) {
  const auto rid = load();
  // Each refusal names the argument and the command, then the argument's own problem.
  EXPECT_EQ(error("get", {{"rid", rid}}),
            "invalid args `key` for command `get`: command get missing required key key");
  EXPECT_EQ(error("set", {{"rid", "one"}, {"key", "k"}}),
            "invalid args `rid` for command `set`: expected an unsigned 32-bit number");
  // The path is 20 bytes with a NUL inside and is refused as an argument.
  EXPECT_EQ(error("load", {{"path", std::string("inventory.json\0other", 20)}}),
            "invalid args `path` for command `load`: a path without NUL characters");
  // A set without a value stores null, as the page's encoding drops an undefined value.
  EXPECT_EQ(ok("set", {{"rid", rid}, {"key", "k"}}), nullptr);
  EXPECT_EQ(ok("get", {{"rid", rid}, {"key", "k"}}), Json::parse("[null, true]"));
}

}  // namespace
}  // namespace kestrune::store
