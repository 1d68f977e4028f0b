// Quitting the real program the ways a desktop session does (SIGTERM at logout, SIGINT, SIGHUP)
// ends the event loop the normal way: the exit hooks run and nothing that waits holds it up.
#include <gtest/gtest.h>

#include <csignal>

#include "app_folder.hpp"
#include "app_process.hpp"

namespace kestrune::e2e {
namespace {

const std::string kHost = KESTRUNE_E2E_HOST;

TEST(Quitting, EachQuitSignalRunsTheExitHooksAndEndsNormally) {
  for (int signo : {SIGTERM, SIGINT, SIGHUP}) {
    AppProcess app(kHost, {"--quit-probe"});
    ASSERT_TRUE(app.wait_line("LOADED ", kStartLimit).has_value()) << app.stderr_text();
    ::kill(app.pid(), signo);
    EXPECT_TRUE(app.wait_line("EXIT-HOOKS", 30s).has_value()) << "signal " << signo << "\n" << app.stderr_text();
    EXPECT_EQ(app.wait_exit(30s), 0) << "signal " << signo;
  }
}

// The limits here only keep a broken build from hanging the suite (the start's is wide: on a
// machine busy with other work the page has taken over 30 s to load): quitting cancels what waits
// instead of waiting for it, so a healthy program ends as soon as its hooks have run.
TEST(Quitting, AWaitingTransferAndAnOpenMessageBoxDoNotHoldTheEndUp) {
  AppProcess app(kHost, {"--quit-probe"});
  ASSERT_TRUE(app.wait_line("LOADED ", kStartLimit).has_value()) << app.stderr_text();
  auto started = app.run(R"(
    window.__download = Wickmere.core.invoke('plugin:updater|download', {}).then(v => 'resolved', e => String(e));
    window.__check = Wickmere.core.invoke('plugin:updater|check', {}).then(v => v, e => String(e));
    return 'started';)");
  ASSERT_EQ(started, (nlohmann::json{{"value", "started"}}));
  // Wait until the message box is on screen: the page's call is then pending on it.
  auto pending = app.run(R"(
    const state = (p) => Promise.race([p.then(() => 'settled'), new Promise(r => setTimeout(() => r('pending'), 50))]);
    return [await state(window.__download), await state(window.__check)];)");
  EXPECT_EQ(pending, (nlohmann::json{{"value", {"pending", "pending"}}}));

  ::kill(app.pid(), SIGTERM);
  EXPECT_TRUE(app.wait_line("CANCELLED download", 30s).has_value()) << app.stderr_text();
  EXPECT_TRUE(app.wait_line("EXIT-HOOKS", 30s).has_value()) << app.stderr_text();
  EXPECT_EQ(app.wait_exit(30s), 0);
}

// Regression: a worker blocked in open() of a FIFO (a granted file replaced by a pipe) held the
// end of the loop for good: the run time waited for every task, and SIGTERM no longer ended the
// program. The limit is far above the bound the program keeps; nothing here measures time.
TEST(Quitting, AWorkerStuckInASystemCallDoesNotHoldTheEndUp) {
  AppProcess app(kHost, {"--quit-probe"});
  ASSERT_TRUE(app.wait_line("LOADED ", kStartLimit).has_value()) << app.stderr_text();
  EXPECT_EQ(app.run("Wickmere.core.invoke('plugin:updater|install', {}); return 'sent';"),
            (nlohmann::json{{"value", "sent"}}));
  // The probe makes the pipe just before it opens it; a signal that comes first still finds the
  // worker on its way into the open.
  ASSERT_TRUE(wait_for_file(app.home() / "stuck.fifo", 30s)) << app.stderr_text();
  // Another call still gets its answer while one worker is stuck.
  EXPECT_EQ(app.run("return await Wickmere.core.invoke('plugin:app|version');"),
            (nlohmann::json{{"value", "1.0.1"}}));

  ::kill(app.pid(), SIGTERM);
  EXPECT_TRUE(app.wait_line("EXIT-HOOKS", 60s).has_value()) << app.stderr_text();
  EXPECT_EQ(app.wait_exit(60s), 0) << app.stderr_text();
  EXPECT_NE(app.stderr_text().find("it is left behind"), std::string::npos) << app.stderr_text();
}

}  // namespace
}  // namespace kestrune::e2e
