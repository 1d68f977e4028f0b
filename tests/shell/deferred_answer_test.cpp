// Commands that answer after they returned, dialogs asked of the platform, and what quitting
// does to work that is still waiting or queued.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <thread>

#include "shell/command_args.hpp"
#include "shell/fake_timers.hpp"
#include "shell/shell_fixture.hpp"

namespace wickmere::testing {
namespace {

// A group of test commands under the dialog group's name, whose `message` and `save` are granted.
struct Waiting {
  // Guards both fields below, which the handler and its cancel hook set and the test reads from
  // its own thread.
  std::mutex mutex;
  // Holds the message handler's deferred answer so the test can resolve it later; once set, it
  // also shows the handler has run that far.
  std::optional<DeferredAnswer> answer;
  // Set by the on_cancel hook when the shell cancels the waiting call.
  bool cancelled = false;
};

CommandGroup waiting_group(std::shared_ptr<Waiting> waiting) {
  return make_group<Waiting>("dialog",
                             {
                                 // Keeps its answer for the test to give.
                                 {"message",
                                  [](Waiting& w, CommandCall& call) -> CommandResult {
                                    auto later = call.defer();
                                    // The hook is added before the answer is published, so by the
                                    // time wait_for_handler returns, a cancel can already reach w.
                                    later.on_cancel([&w] {
                                      std::lock_guard lock(w.mutex);
                                      w.cancelled = true;
                                    });
                                    std::lock_guard lock(w.mutex);
                                    w.answer = later;
                                    // answered_later tells the shell that the answer will come
                                    // through the deferred handle, not through this return value.
                                    return answered_later();
                                  }},
                                 // Asks the platform for a save panel and answers with the path.
                                 {"save",
                                  [](Waiting&, CommandCall& call) -> CommandResult {
                                    auto later = call.defer();
                                    FilePanelRequest request;
                                    request.mode = FilePanelMode::Save;
                                    request.proposedName = "inventory.csv";
                                    call.shell().show_file_panel(call.windowLabel, request,
                                                                 [later](FilePanelAnswer chosen) {
                                                                   if (chosen.empty()) {
                                                                     later.resolve(Json(nullptr));
                                                                   } else {
                                                                     later.resolve(Json(chosen.front().string()));
                                                                   }
                                                                 });
                                    return answered_later();
                                  }},
                                 // Defers, then lets its answer go unanswered.
                                 {"open",
                                  [](Waiting&, CommandCall& call) -> CommandResult {
                                    // The handle is dropped at once, and the drop test expects the
                                    // shell then to reject the call with kNeverAnswered.
                                    call.defer();
                                    return answered_later();
                                  }},
                             },
                             std::move(waiting))
      .build();
}

class DeferredAnswers : public ShellFixture {
 protected:
  // Sends the call without waiting for its answer.
  std::shared_ptr<std::optional<CallAnswer>> start(IncomingCall incoming) {
    // The answer lands in a shared optional so that it outlives this call and the test can poll it
    // after the callback runs.
    auto answer = std::make_shared<std::optional<CallAnswer>>();
    shell().handle_call(std::move(incoming), [answer](CallAnswer a) { *answer = std::move(a); });
    return answer;
  }
  // Waits until the command has handed over its deferred answer.
  void wait_for_handler(Waiting& waiting) {
    // Yields rather than sleeps, and releases the lock between looks so the handler can store its
    // answer.
    for (;;) {
      {
        std::lock_guard lock(waiting.mutex);
        if (waiting.answer) return;
      }
      std::this_thread::yield();
    }
  }
  std::shared_ptr<Waiting> waiting = std::make_shared<Waiting>();
};

TEST_F(DeferredAnswers, AnAnswerGivenAfterTheHandlerReturnedReachesThePageOnce) {
  build({waiting_group(waiting)});
  auto answer = start(call("plugin:dialog|message"));
  wait_for_handler(*waiting);
  // Draining the queue before anyone resolves shows that the call stays open after its handler
  // returned.
  platform.run_queued();
  EXPECT_FALSE(answer->has_value());
  // Two resolves from another thread: only the first, Ok, may reach the page.
  std::thread([&] {
    waiting->answer->resolve(Json("Ok"));
    waiting->answer->resolve(Json("Cancel"));
  }).join();
  // run_until drains posted tasks until the answer appears, so the resolve reaches the page by way
  // of the main queue.
  platform.run_until([&] { return answer->has_value(); });
  ASSERT_TRUE(answer->has_value());
  EXPECT_TRUE((*answer)->ok);
  EXPECT_EQ(std::get<Json>((*answer)->body), Json("Ok"));
}

TEST_F(DeferredAnswers, ADeferredAnswerDroppedUnansweredRejects) {
  build({waiting_group(waiting)});
  // send returns with the answer. An unanswered handle that is dropped produces a rejection
  // carrying kNeverAnswered.
  auto answer = send(call("plugin:dialog|open"));
  ASSERT_TRUE(answer.has_value());
  EXPECT_FALSE(answer->ok);
  EXPECT_EQ(std::get<Json>(answer->body), Json(std::string(kNeverAnswered)));
}

TEST_F(DeferredAnswers, AWaitingCommandIsCancelledAndAnsweredWhenItsPageGoes) {
  build({waiting_group(waiting)});
  auto answer = start(call("plugin:dialog|message"));
  wait_for_handler(*waiting);
  // Resetting another window's page leaves this call waiting. Resetting main, the caller's window,
  // cancels the call and answers it with kPageGoneText.
  shell().page_reset("other");
  platform.run_queued();
  EXPECT_FALSE(answer->has_value());
  shell().page_reset("main");
  platform.run_until([&] { return answer->has_value(); });
  ASSERT_TRUE(answer->has_value());
  EXPECT_EQ(std::get<Json>((*answer)->body), Json(std::string(kPageGoneText)));
  EXPECT_TRUE(waiting->cancelled);
}

TEST_F(DeferredAnswers, TheFakePlatformAnswersASavePanel) {
  build({waiting_group(waiting)});
  auto chosen = start(call("plugin:dialog|save"));
  // The panel is asked for through the main queue, so the test drains tasks until the fake records
  // it.
  platform.run_until([&] { return !platform.panels.empty(); });
  ASSERT_EQ(platform.panels.size(), 1u);
  EXPECT_EQ(platform.panels[0].window, "main");
  EXPECT_EQ(platform.panels[0].request.proposedName, "inventory.csv");
  // Calling the recorded done callback resolves the deferred answer with this path.
  platform.panels[0].done({"/home/me/inventory.csv"});
  platform.run_until([&] { return chosen->has_value(); });
  EXPECT_EQ(std::get<Json>((*chosen)->body), Json("/home/me/inventory.csv"));

  auto cancelled = start(call("plugin:dialog|save"));
  platform.run_until([&] { return platform.panels.size() == 2; });
  // An empty choice stands for a dismissed panel, and the command answers null.
  platform.panels[1].done({});
  platform.run_until([&] { return cancelled->has_value(); });
  EXPECT_EQ(std::get<Json>((*cancelled)->body), Json(nullptr));
}

TEST_F(DeferredAnswers, TheFakePlatformAnswersAMessageBox) {
  std::optional<MessageBoxAnswer> got;
  build();
  shell().show_message("main", MessageBoxRequest{"Kestrune", "Delete?", MessageKind::Warning, {"OK", "Cancel"}},
                       [&](MessageBoxAnswer answer) { got = answer; });
  platform.run_until([&] { return !platform.messages.empty(); });
  EXPECT_EQ(platform.messages[0].request.buttons, (std::vector<std::string>{"OK", "Cancel"}));
  // done runs the callback directly, so got is set without draining the queue.
  platform.messages[0].done(1);
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(*got, MessageBoxAnswer(1));
}

TEST_F(DeferredAnswers, QuittingCancelsWhatWaitsRunsWhatIsQueuedAndRefusesWhatComesAfter) {
  std::atomic<int> ran{0};
  std::atomic<bool> gateOpen{false};
  // Every store handler blocks at the gate, so all sixteen calls are running or queued when
  // exit_hooks begins.
  auto slow = [&](Waiting&, CommandCall&) -> CommandResult {
    while (!gateOpen.load()) std::this_thread::yield();  // held until quitting has begun
    ++ran;
    return Json(nullptr);
  };
  // Both groups share one Waiting state; store's set and save both run slow.
  build({make_group<Waiting>("store", {{"set", slow}, {"save", slow}}, waiting).build(), waiting_group(waiting)});
  auto waitingAnswer = start(call("plugin:dialog|message"));
  wait_for_handler(*waiting);
  // More queued tasks than workers, all held at the gate.
  std::vector<std::shared_ptr<std::optional<CallAnswer>>> queued;
  // Odd i calls set and even i calls save, eight of each.
  for (int i = 0; i < 16; ++i) queued.push_back(start(call(i % 2 ? "plugin:store|set" : "plugin:store|save")));

  // The opener waits for the message call's cancel hook, which shows that exit_hooks has begun,
  // and only then opens the gate. Opened sooner, the store calls could finish before quitting and
  // the count would not show that queued work runs during it.
  std::thread opener([&] {
    // Let the gate go only once the exit hooks are under way.
    for (;;) {
      {
        std::lock_guard lock(waiting->mutex);
        if (waiting->cancelled) break;
      }
      std::this_thread::yield();
    }
    gateOpen = true;
  });
  // The checks that follow expect exit_hooks to have cancelled the waiting call and run all
  // sixteen queued handlers before returning.
  shell().exit_hooks();
  opener.join();
  EXPECT_TRUE(waiting->cancelled);
  EXPECT_EQ(ran.load(), 16);

  // A call made after quitting is answered at once, with no queue run, with kQuittingText.
  auto late = start(call("plugin:store|set"));
  ASSERT_TRUE(late->has_value());
  EXPECT_EQ(std::get<Json>((*late)->body), Json(std::string(kQuittingText)));
}

// Time starts at zero. The 200 ms timer fires only when the clock reaches 200, after 199 and then
// 1 more, and the cancelled 100 ms timer never adds its 10.
TEST_F(DeferredAnswers, FakeTimersRunOnlyWhenTimeIsMovedOn) {
  auto timers = std::make_shared<FakeTimers>();
  build({}, timers);
  int fired = 0;
  shell().timers().start(std::chrono::milliseconds(200), [&] { ++fired; });
  TimerId cancelled = shell().timers().start(std::chrono::milliseconds(100), [&] { fired += 10; });
  EXPECT_TRUE(shell().timers().cancel(cancelled));
  timers->advance(std::chrono::milliseconds(199));
  EXPECT_EQ(fired, 0);
  timers->advance(std::chrono::milliseconds(1));
  EXPECT_EQ(fired, 1);
  // A second cancel of the same id finds nothing pending and returns false.
  EXPECT_FALSE(shell().timers().cancel(cancelled));
}

TEST_F(DeferredAnswers, RunTimeTimersFireOnceAndNotAfterCancel) {
  build();
  std::mutex mutex;
  std::condition_variable done;
  int fired = 0;
  // Real timers: the cancelled one must never add 100, and the wait ends when the other one fires.
  TimerId cancelled = shell().timers().start(std::chrono::milliseconds(1), [&] {
    std::lock_guard lock(mutex);
    fired += 100;
  });
  shell().timers().cancel(cancelled);
  shell().timers().start(std::chrono::milliseconds(1), [&] {
    std::lock_guard lock(mutex);
    ++fired;
    done.notify_all();
  });
  std::unique_lock lock(mutex);
  // The predicate also covers the task firing before the wait began, and spurious wakeups.
  done.wait(lock, [&] { return fired > 0; });
  EXPECT_EQ(fired, 1);
}

// The reader keeps only its first failure. After reading -1 as u32 fails, the later missing text
// fails too, but the error still names negative. A fresh reader over the same call reports the
// missing key instead.
TEST(ArgumentReader, KeepsTheFirstErrorAndReadsEachKind) {
  CommandCall call;
  call.command = "load";
  call.payload = Json{{"rid", 7}, {"path", "a.json"}, {"flag", true}, {"negative", -1}, {"text", 3}};
  Args a(call);
  EXPECT_EQ(a.u32("rid"), 7u);
  EXPECT_EQ(a.text("path"), "a.json");
  EXPECT_EQ(a.flag_or("flag", false), true);
  // An absent key read with flag_or or text_or gives the default and is not a failure, so the
  // reader still tests true.
  EXPECT_EQ(a.flag_or("absent", false), false);
  EXPECT_EQ(a.text_or("absent", std::nullopt), std::nullopt);
  EXPECT_TRUE(static_cast<bool>(a));
  EXPECT_FALSE(a.u32("negative").has_value());
  EXPECT_FALSE(a.text("missing").has_value());
  EXPECT_FALSE(static_cast<bool>(a));
  EXPECT_EQ(a.error().error(), "invalid args `negative` for command `load`: expected an unsigned 32-bit number");

  Args b(call);
  b.text("missing");
  EXPECT_EQ(b.error().error(), "invalid args `missing` for command `load`: command load missing required key missing");
}

// A string with the exact prefix but a bad number gives invalid channel ID. Anything else, such as
// a lower-case prefix, a number or null, gives invalid channel string.
TEST(ArgumentReader, ChannelReferencesHaveTheirTwoTexts) {
  struct Case {
    Json reference;
    std::string error;  // empty: accepted
  };
  const Case cases[] = {
      {"__CHANNEL__:12", ""},
      {"__CHANNEL__:4294967295", ""},
      {"__CHANNEL__:4294967296", "invalid channel ID"},
      {"__CHANNEL__:", "invalid channel ID"},
      {"__CHANNEL__:-1", "invalid channel ID"},
      {"__CHANNEL__:1x", "invalid channel ID"},
      {"__channel__:1", "invalid channel string"},
      {12, "invalid channel string"},
      {nullptr, "invalid channel string"},
  };
  for (const Case& c : cases) {
    auto parsed = parse_channel_reference(c.reference);
    if (c.error.empty()) {
      EXPECT_TRUE(parsed.has_value()) << c.reference;
    } else {
      ASSERT_FALSE(parsed.has_value()) << c.reference;
      EXPECT_EQ(parsed.error(), c.error) << c.reference;
    }
  }
}

}  // namespace
}  // namespace wickmere::testing
