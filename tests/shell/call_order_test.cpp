// A group whose calls keep their order per thing they act on: the calls on one thing run one
// after another in the order they arrived, and a call on another thing never waits for them.
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>
#include <stdexcept>

#include "shell/shell_fixture.hpp"

namespace wickmere::testing {
namespace {

// What the calls did, and the one call the test holds until it lets it go.
struct Things {
  std::mutex mutex;
  std::condition_variable changed;
  bool holding = false;
  bool released = false;
  struct Ran {
    std::string thing;
    int n;
    bool whileHeld;  // the held call had begun and not yet been let go
  };
  std::vector<Ran> ran;
};

// Every call names its thing in `thing`; `hold` makes it wait until the test lets it go; `get`
// reads its own JSON body, as a large set does.
class CallOrderTest : public ShellFixture {
 protected:
  void SetUp() override {
    auto record = [](Things& t, CommandCall& call) -> CommandResult {
      const Json& args = call.arguments();
      std::unique_lock lock(t.mutex);
      t.ran.push_back({args.value("thing", ""), args.value("n", 0), t.holding && !t.released});
      if (args.value("hold", false)) {
        t.holding = true;
        t.changed.notify_all();
        t.changed.wait(lock, [&] { return t.released; });
      }
      return Json(nullptr);
    };
    auto read_itself = [record](Things& t, CommandCall& call) -> CommandResult {
      if (auto decoded = decode_json_text(call); !decoded) return std::unexpected(decoded.error());
      return record(t, call);
    };
    build({make_group<Things>(
               "store", {{"load", record}, {"get", read_itself, RunsOn::RunTime, Body::JsonText}}, m_things)
               .calls_in_order([](Things&, CommandCall& call) -> std::string {
                 (void)decode_json_text(call);
                 const Json thing = call.arguments().value("thing", Json());
                 if (thing == "throws") throw std::runtime_error("cannot name it");
                 return thing.is_string() ? thing.get<std::string>() : std::string();
               })
               .build()});
  }
  void TearDown() override { release(); }

  void release() {
    std::lock_guard lock(m_things->mutex);
    m_things->released = true;
    m_things->changed.notify_all();
  }

  // Sends the calls without waiting for each other, as the page's promises do.
  std::shared_ptr<std::vector<std::optional<CallAnswer>>> send_together(std::vector<IncomingCall> calls) {
    auto answers = std::make_shared<std::vector<std::optional<CallAnswer>>>(calls.size());
    for (std::size_t i = 0; i < calls.size(); ++i) {
      shell().handle_call(std::move(calls[i]), [answers, i](CallAnswer a) { (*answers)[i] = std::move(a); });
    }
    return answers;
  }
  static bool all_in(const std::shared_ptr<std::vector<std::optional<CallAnswer>>>& answers) {
    return std::ranges::all_of(*answers, [](const auto& a) { return a.has_value(); });
  }
  static IncomingCall on(std::string thing, int n, bool hold = false) {
    return call("plugin:store|load", {{"thing", std::move(thing)}, {"n", n}, {"hold", hold}});
  }
  std::vector<int> ran_on(const std::string& thing) {
    std::lock_guard lock(m_things->mutex);
    std::vector<int> order;
    for (const auto& r : m_things->ran)
      if (r.thing == thing) order.push_back(r.n);
    return order;
  }

  std::shared_ptr<Things> m_things = std::make_shared<Things>();
};

TEST_F(CallOrderTest, ACallOnAnotherThingAnswersWhileOneIsHeldAndItsOwnCallsWaitTheirTurn) {
  auto held = send_together({on("slow", 0, true)});
  {
    std::unique_lock lock(m_things->mutex);
    ASSERT_TRUE(
        m_things->changed.wait_for(lock, std::chrono::seconds(30), [&] { return m_things->holding; }));
  }
  auto behind = send_together({on("slow", 1), on("slow", 2), on("slow", 3)});
  // Regression: the group's calls ran on one strand, so this waited for the held call.
  for (int n = 1; n <= 3; ++n) {
    auto other = send(on("other", n));
    ASSERT_TRUE(other && other->ok) << "a call on another thing waited for the held one";
    auto itself = send(call("plugin:store|get", {{"thing", "own body"}, {"n", n}}));
    ASSERT_TRUE(itself && itself->ok) << "a call that reads its own body waited for the held one";
  }
  EXPECT_FALSE(all_in(held));
  release();
  ASSERT_TRUE(platform.run_until([&] { return all_in(held) && all_in(behind); }));
  EXPECT_EQ(ran_on("slow"), (std::vector<int>{0, 1, 2, 3}));
  std::lock_guard lock(m_things->mutex);
  for (const auto& r : m_things->ran) {
    EXPECT_EQ(r.whileHeld, r.thing != "slow") << r.thing << " " << r.n;
  }
}

TEST_F(CallOrderTest, CallsOfManyThingsSentTogetherRunInTheirOrderPerThing) {
  std::vector<IncomingCall> calls;
  for (int n = 0; n < 300; ++n) calls.push_back(on("thing " + std::to_string(n % 7), n));
  auto answers = send_together(std::move(calls));
  ASSERT_TRUE(platform.run_until([&] { return all_in(answers); }));
  for (int t = 0; t < 7; ++t) {
    const auto order = ran_on("thing " + std::to_string(t));
    ASSERT_EQ(order.size(), t < 300 % 7 ? 43u : 42u);
    EXPECT_TRUE(std::ranges::is_sorted(order)) << "thing " << t;
  }
}

TEST_F(CallOrderTest, ACallOfNoThingRunsAtOnceAndANamingThatThrowsIsAnswered) {
  auto held = send_together({on("slow", 0, true)});
  {
    std::unique_lock lock(m_things->mutex);
    ASSERT_TRUE(
        m_things->changed.wait_for(lock, std::chrono::seconds(30), [&] { return m_things->holding; }));
  }
  auto nameless = send(call("plugin:store|load", {{"n", 1}}));
  ASSERT_TRUE(nameless && nameless->ok);
  auto thrown = send(on("throws", 2));
  ASSERT_TRUE(thrown.has_value());
  EXPECT_FALSE(thrown->ok);
  EXPECT_EQ(std::get<Json>(thrown->body), Json("command load failed: cannot name it"));
  auto refused = send(with_body("plugin:store|load", "application/json", "{oops"));
  ASSERT_TRUE(refused.has_value());
  EXPECT_EQ(std::get<Json>(refused->body), Json("the call's body is not valid JSON"));
  release();
  ASSERT_TRUE(platform.run_until([&] { return all_in(held); }));
}

TEST_F(CallOrderTest, EveryCallAcceptedBeforeTheEndRunsBeforeTheExitHooks) {
  std::vector<IncomingCall> calls;
  for (int n = 0; n < 100; ++n) calls.push_back(on("thing " + std::to_string(n % 3), n));
  send_together(std::move(calls));
  shell().exit_hooks();
  EXPECT_FALSE(shell().tasks_left_behind());
  std::lock_guard lock(m_things->mutex);
  EXPECT_EQ(m_things->ran.size(), 100u);
}

}  // namespace
}  // namespace wickmere::testing
