// The check and routing of a call, against the real permission list and the registered groups.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "shell/shell_fixture.hpp"

namespace wickmere::testing {
namespace {

// One refusal to check: the command, the window and page the call comes from, and the exact error
// text expected; name becomes the test's name suffix.
struct RefusalCase {
  const char* name;
  std::string command;
  std::string window;
  std::string pageUri;
  std::string expected;
};

class CallRefusals : public ShellFixture, public ::testing::WithParamInterface<RefusalCase> {};

// build() gets no groups of the test's own here, so every case meets only the permission list and
// what the shell registers by itself.
TEST_P(CallRefusals, AnswerTheRefusalText) {
  build();
  const RefusalCase& c = GetParam();
  auto answer = send(call(c.command, Json::object(), c.window, c.pageUri));
  ASSERT_TRUE(answer.has_value());
  EXPECT_FALSE(answer->ok);
  EXPECT_EQ(std::get<Json>(answer->body), Json(c.expected));
}

// The expected texts show the order of the checks. A command that fails the permission list gets
// the ACL refusal, whether or not it exists and whatever page it comes from. One that passes but
// has no handler gets a not-found text instead. The window label is compared case-sensitively, a
// granted key with an extra |x counts as a different key, another host of the own scheme counts as
// remote, a capitalised prefix is not read as a plugin, and plugin:channel|fetch passes without a
// grant but is named only fetch when unhandled.
INSTANTIATE_TEST_SUITE_P(
    TheRefusalTexts, CallRefusals,
    ::testing::Values(RefusalCase{"UngrantedDialogCommand", "plugin:dialog|confirm", "main", kPage,
                                  "Command plugin:dialog|confirm not allowed by ACL"},
                      RefusalCase{"ExistingButUngrantedExit", "plugin:process|exit", "main", kPage,
                                  "Command plugin:process|exit not allowed by ACL"},
                      RefusalCase{"TrayIsGrantedButNotRegistered", "plugin:tray|new", "main", kPage,
                                  "plugin tray not found"},
                      RefusalCase{"GrantedButUnhandledBuiltin", "plugin:app|identifier", "main", kPage,
                                  "Command identifier not found"},
                      RefusalCase{"OtherWindowLabel", "plugin:app|version", "Main", kPage,
                                  "Command plugin:app|version not allowed by ACL"},
                      RefusalCase{"GrantedKeyWithATail", "plugin:app|version|x", "main", kPage,
                                  "Command plugin:app|version|x not allowed by ACL"},
                      RefusalCase{"RemotePage", "plugin:app|version", "main", "https://example.com/",
                                  "Command plugin:app|version not allowed by ACL"},
                      RefusalCase{"RemoteApplicationCommand", "hello", "main", "https://example.com/",
                                  "Command hello not allowed by ACL"},
                      RefusalCase{"LocalApplicationCommand", "hello", "main", kPage,
                                  "Command hello not found"},
                      RefusalCase{"CapitalisedPrefix", "Plugin:app|version", "main", kPage,
                                  "Command Plugin:app|version not found"},
                      RefusalCase{"ChannelFetchPassesWithoutAGrant", "plugin:channel|fetch", "main",
                                  "https://example.com/", "Command fetch not found"},
                      RefusalCase{"ChannelFetchFromTheOwnPageHasNoHandler", "plugin:channel|fetch", "main", kPage,
                                  "Command fetch not found"},
                      RefusalCase{"AnotherHostOfTheOwnSchemeIsRemote", "plugin:app|version", "main",
                                  "wickmere://elsewhere/index.html",
                                  "Command plugin:app|version not allowed by ACL"}),
    [](const auto& info) { return std::string(info.param.name); });

// Granted app commands answer ok, each with its value as a JSON string.
TEST_F(ShellFixture, AGrantedBuiltinCommandIsAnsweredFromTheRunTime) {
  build();
  auto version = send(call("plugin:app|version"));
  ASSERT_TRUE(version.has_value());
  EXPECT_TRUE(version->ok);
  EXPECT_EQ(std::get<Json>(version->body), Json("1.0.1"));
  auto name = send(call("plugin:app|name"));
  ASSERT_TRUE(name.has_value());
  EXPECT_EQ(std::get<Json>(name->body), Json("Kestrune"));
}

TEST_F(ShellFixture, AWrongInvocationKeyIsDroppedUnansweredWithALineThatHoldsNoKey) {
  bool groupSawIt = false;
  build({make_group<NoState>("store", {{"get", [&](NoState&, CommandCall&) -> CommandResult {
                                          groupSawIt = true;
                                          return Json(nullptr);
                                        }}})
             .build()});
  // Four wrong keys, the empty one among them; none may reach the group.
  for (std::string offered : {"", "abcdefghij012345678", "ABCDEFGHIJ0123456789", "abcdefghij0123456789x"}) {
    auto incoming = call("plugin:store|get");
    incoming.invokeKey = offered;
    ::testing::internal::CaptureStderr();
    bool answered = false;
    auto disposition = shell().handle_call(std::move(incoming), [&](CallAnswer) { answered = true; });
    std::string err = ::testing::internal::GetCapturedStderr();
    // The predicate never holds, so this runs the loop for the full 50 ms and gives any late
    // answer time to show up.
    platform.run_until([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_EQ(disposition, CallDisposition::Dropped);
    EXPECT_FALSE(answered);
    EXPECT_EQ(err, kKeyMismatchLine);
    // The logged line may hold neither the right key nor the offered one.
    EXPECT_EQ(err.find(kTestKey), std::string::npos);
    // An empty offer is skipped because finding an empty string always matches at 0.
    if (!offered.empty()) {
      EXPECT_EQ(err.find(offered), std::string::npos);
    }
  }
  // The command never ran for any of the four keys.
  EXPECT_FALSE(groupSawIt);
}

TEST_F(ShellFixture, AGroupCommandGetsItsArgumentsHeadersGrantsAndWindow) {
  CommandCall seen;
  build({make_group<NoState>("store", {{"load", [&](NoState&, CommandCall& c) -> CommandResult {
                                          // The whole call is copied out so its fields can still
                                          // be checked after the answer.
                                          seen = c;
                                          return Bytes{1, 2, 3};
                                        }}})
             .build()});
  auto incoming = call("plugin:store|load", Json{{"path", "inventory.json"}});
  // Headers reach the command undecoded, so %2F stays as it was sent.
  incoming.headers["path"] = "a%2Fb";
  auto answer = send(std::move(incoming));
  ASSERT_TRUE(answer.has_value());
  EXPECT_TRUE(answer->ok);
  EXPECT_EQ(std::get<Bytes>(answer->body), (Bytes{1, 2, 3}));
  EXPECT_EQ(seen.group, "store");
  EXPECT_EQ(seen.command, "load");
  EXPECT_EQ(seen.arguments()["path"], "inventory.json");
  EXPECT_EQ(seen.headers["path"], "a%2Fb");
  EXPECT_EQ(seen.windowLabel, "main");
  // The call's page gives exactly one grant, and its execution origin is local.
  ASSERT_EQ(seen.grants.size(), 1u);
  EXPECT_TRUE(seen.grants[0].executionOrigin.local);
}

// While a large body arrives, the main loop keeps answering: the body is read with its command,
// off the main thread, and the group's next call still waits for it.
TEST_F(ShellFixture, ABodyIsReadOffTheMainThreadAndItsGroupsNextCallWaitsForIt) {
  std::mutex keptMutex;
  Json kept;
  build({make_group<NoState>("store", {{"set",
                                        [&](NoState&, CommandCall& c) -> CommandResult {
                                          std::lock_guard lock(keptMutex);
                                          kept = c.arguments()["value"];
                                          return Json(nullptr);
                                        }},
                                       {"get",
                                        [&](NoState&, CommandCall&) -> CommandResult {
                                          std::lock_guard lock(keptMutex);
                                          return kept;
                                        }}})
             // Both calls act on one thing.
             .calls_in_order([](NoState&, CommandCall&) { return std::string("the store"); })
             .build()});
  const auto mainThread = std::this_thread::get_id();
  std::atomic<bool> readOnMain{false};
  std::atomic<bool> reading{false};
  std::promise<void> arrive;
  // The shared_future lets the worker's reader wait on a promise the test fulfils later.
  std::shared_future<void> arrived = arrive.get_future().share();
  auto set = call("plugin:store|set", Json{{"value", "large"}});
  // On the main thread the reader flags readOnMain and returns at once instead of hanging the
  // loop; on any other thread it blocks until arrive is set.
  set.openBody = [&, arrived] {
    return BodyReader([&, arrived, text = Json{{"value", "large"}}.dump()] {
      if (std::this_thread::get_id() == mainThread) {
        readOnMain = true;
        return text;
      }
      reading = true;
      arrived.wait();
      return text;
    });
  };
  std::optional<CallAnswer> setAnswer;
  std::optional<CallAnswer> getAnswer;
  shell().handle_call(std::move(set), [&](CallAnswer a) { setAnswer = std::move(a); });
  // handle_call must not have read the body on the calling thread.
  ASSERT_FALSE(readOnMain);
  // get acts on the same thing as set, so it must queue behind set's body read.
  shell().handle_call(call("plugin:store|get"), [&](CallAnswer a) { getAnswer = std::move(a); });
  // No ASSERT from here until the body has arrived: the reader would keep a worker for good.
  EXPECT_TRUE(platform.run_until([&] { return reading.load(); }));
  // A command of another group is still answered while the body read blocks a worker.
  auto version = send(call("plugin:app|version"));
  EXPECT_TRUE(version && version->ok);
  // Queued main-loop work is drained first, so a missing get answer means get is waiting, not that
  // its answer is still undelivered.
  platform.run_queued();
  EXPECT_FALSE(getAnswer.has_value());
  // Once the body arrives, set can finish, and get runs after it.
  arrive.set_value();
  EXPECT_TRUE(platform.run_until([&] { return setAnswer && getAnswer; }));
  // get sees the value set stored, which shows it ran after set.
  EXPECT_EQ(body_of(getAnswer), Json("large"));
}

TEST_F(ShellFixture, TheFirewallTurnsAThrowingCommandIntoAnErrorAnswer) {
  // One command throws a std::exception, one throws a plain int, and one returns normally.
  build({make_group<NoState>(
             "store",
             {{"get", [](NoState&, CommandCall&) -> CommandResult { throw std::runtime_error("disk on fire"); }},
              {"set", [](NoState&, CommandCall&) -> CommandResult { throw 42; }},
              {"has", [](NoState&, CommandCall&) -> CommandResult { return Json(true); }}})
             .build()});
  auto thrown = send(call("plugin:store|get"));
  ASSERT_TRUE(thrown.has_value());
  EXPECT_FALSE(thrown->ok);
  // The answer text is "command <name> failed: " followed by the exception's what().
  EXPECT_EQ(std::get<Json>(thrown->body), Json("command get failed: disk on fire"));
  // An exception that is not a std::exception still becomes an error answer; its text is not
  // checked.
  auto odd = send(call("plugin:store|set"));
  ASSERT_TRUE(odd.has_value());
  EXPECT_FALSE(odd->ok);
  // The run time is still there for the next call.
  auto after = send(call("plugin:store|has"));
  ASSERT_TRUE(after.has_value());
  EXPECT_TRUE(after->ok);
}

// The permission check runs before the body is parsed: an ungranted command with a broken body
// gets the ACL refusal, and a granted one gets the JSON error.
TEST_F(ShellFixture, ABodyThatIsNotJsonIsAnsweredAsAnErrorAfterTheCheck) {
  build();
  auto answer = send(with_body("plugin:dialog|confirm", "application/json", "{oops"));
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(std::get<Json>(answer->body), Json("Command plugin:dialog|confirm not allowed by ACL"));

  answer = send(with_body("plugin:app|version", "application/json", "{oops"));
  ASSERT_TRUE(answer.has_value());
  EXPECT_FALSE(answer->ok);
  EXPECT_EQ(std::get<Json>(answer->body), Json("the call's body is not valid JSON"));
}

TEST_F(ShellFixture, EventsReachEveryListenerUntilItUnlistens) {
  build();
  auto listen = [&](std::string window, CallbackId handler) {
    auto answer =
        send(call("plugin:event|listen",
                  Json{{"event", "store://change"}, {"target", {{"kind", "Any"}}}, {"handler", handler}},
                  window, kPage));
    EXPECT_TRUE(answer && answer->ok);
    return std::get<Json>(answer->body).get<EventId>();
  };
  EventId first = listen("main", 7);
  listen("main", 8);
  shell().emit("store://change", Json{{"key", "inventory-data"}});
  // Nothing listens for "other", so exactly two deliveries are expected.
  shell().emit("other", Json(1));
  platform.run_until([&] { return platform.delivered.size() >= 2; });
  ASSERT_EQ(platform.delivered.size(), 2u);
  // The listener registered first is delivered first.
  EXPECT_EQ(platform.delivered[0].callback, 7u);
  EXPECT_EQ(platform.delivered[0].data,
            (Json{{"event", "store://change"}, {"id", first}, {"payload", {{"key", "inventory-data"}}}}));

  platform.delivered.clear();
  // Only the first listener is removed, so an emit from the page through plugin:event|emit then
  // reaches just handler 8.
  auto unlisten = send(call("plugin:event|unlisten", Json{{"event", "store://change"}, {"eventId", first}}));
  ASSERT_TRUE(unlisten && unlisten->ok);
  auto emitted = send(call("plugin:event|emit", Json{{"event", "store://change"}, {"payload", 3}}));
  ASSERT_TRUE(emitted && emitted->ok);
  platform.run_until([&] { return !platform.delivered.empty(); });
  ASSERT_EQ(platform.delivered.size(), 1u);
  EXPECT_EQ(platform.delivered[0].callback, 8u);

  // A page that goes away takes its listeners with it.
  platform.delivered.clear();
  shell().page_reset("main");
  shell().emit("store://change", Json(nullptr));
  // Again a fixed 50 ms run, long enough for a stray delivery to show up.
  platform.run_until([] { return false; }, std::chrono::milliseconds(50));
  EXPECT_TRUE(platform.delivered.empty());
}

TEST_F(ShellFixture, ResourcesAreClosedOnceInTheCallingWindow) {
  build();
  // Counts its close calls through a pointer to a counter the test owns.
  struct Counted : Resource {
    int* closes;
    explicit Counted(int* c) : closes(c) {}
    void close() override { ++*closes; }
  };
  int closes = 0;
  // The resource is added to window main, the window the close calls come from.
  ResourceId rid = shell().resources("main").add(std::make_shared<Counted>(&closes));
  auto closed = send(call("plugin:resources|close", Json{{"rid", rid}}));
  ASSERT_TRUE(closed && closed->ok);
  // A second close of the same id is refused, because the first close removed it.
  auto again = send(call("plugin:resources|close", Json{{"rid", rid}}));
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(std::get<Json>(again->body), Json("The resource id " + std::to_string(rid) + " is invalid."));
  EXPECT_EQ(closes, 1);
}

TEST_F(ShellFixture, InitScriptsRunCallScriptFirstThenPageApiThenGroupScripts) {
  build();
  auto scripts = shell().init_scripts();
  // Eight scripts in all: the call script, six more, and one last.
  ASSERT_EQ(scripts.size(), 1u + 6u + 1u);
  EXPECT_EQ(scripts.front().text, "/* call script */");
  EXPECT_NE(scripts[1].text.find("Wickmere"), std::string::npos);
  EXPECT_NE(scripts.back().text.find("window.alert"), std::string::npos);
  // The last script holds window.alert and is injected into the main frame only.
  EXPECT_TRUE(scripts.back().mainFrameOnly);
}

}  // namespace
}  // namespace wickmere::testing
