// Quitting the real program the ways a desktop session does (SIGTERM at logout, SIGINT, SIGHUP)
// ends the event loop the normal way: the exit hooks run and nothing that waits holds it up.
#include <gtest/gtest.h>

#include <csignal>

#include "app_process.hpp"

namespace kestrune::e2e {
namespace {

const std::string kHost = KESTRUNE_E2E_HOST;

TEST(Quitting, EachQuitSignalRunsTheExitHooksAndEndsNormally) {
  for (int signo : {SIGTERM, SIGINT, SIGHUP}) {
    AppProcess app(kHost, {"--quit-probe"});
    ASSERT_TRUE(app.wait_line("LOADED ", 30s).has_value()) << app.stderr_text();
    ::kill(app.pid(), signo);
    EXPECT_TRUE(app.wait_line("EXIT-HOOKS", 30s).has_value()) << "signal " << signo << "\n" << app.stderr_text();
    EXPECT_EQ(app.wait_exit(30s), 0) << "signal " << signo;
  }
}

// The limits here only keep a broken build from hanging the suite: quitting cancels what waits
// instead of waiting for it, so a healthy program ends as soon as its hooks have run.
TEST(Quitting, AWaitingTransferAndAnOpenMessageBoxDoNotHoldTheEndUp) {
  AppProcess app(kHost, {"--quit-probe"});
  ASSERT_TRUE(app.wait_line("LOADED ", 30s).has_value()) << app.stderr_text();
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

}  // namespace
}  // namespace kestrune::e2e
