// The run every platform shares: the start, the event loop and the end, in their order, and the
// process's end with the shell's exit code.
#include "shell/shell_run.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "shell/fatal_stop.hpp"
#include "shell/shell_fixture.hpp"

namespace wickmere::testing {
namespace {

// The platform of the run in the child process; its steps are written out as the process ends.
FakePlatform* g_platform = nullptr;

void write_steps() {
  for (const std::string& step : g_platform->steps) std::fprintf(stderr, "%s\n", step.c_str());
}

class ShellRun : public ShellFixture {
 protected:
  // A group that notes the application's events among the platform's steps; ready asks to quit
  // with status 3.
  [[noreturn]] void run(FakePlatform* platform) {
    g_platform = platform;
    build({make_group<NoState>("probe", {})
               .on_event([platform](NoState&, GroupServices& services, const AppEvent& event) {
                 if (event.kind == AppEventKind::Ready) services.request_exit(3);
                 platform->steps.push_back(event.kind == AppEventKind::Ready ? "ready" : "exit hooks");
               })
               .build()});
    std::atexit(write_steps);
    run_shell(std::move(m_shell), std::unique_ptr<PlatformBridge>(platform));
  }
};

TEST_F(ShellRun, StartsRunsAndEndsInOrderWithTheShellsExitCode) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(run(new FakePlatform), ::testing::ExitedWithCode(3),
              "^start\nwatch quit signals\nserve scheme\nopen main with [0-9]+ scripts\nready\nrun loop\n"
              "close dialogs\nexit hooks\nclose windows\n$");
}

TEST_F(ShellRun, APlatformThatCannotStartIsAFatalStopBeforeAnyWindow) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        auto* platform = new FakePlatform;
        platform->startError = "cannot open the display";
        run(platform);
      },
      ::testing::ExitedWithCode(kFatalExitStatus), "Failed to setup app: cannot open the display\n$");
}

}  // namespace
}  // namespace wickmere::testing
