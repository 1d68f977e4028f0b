// A context construction that fails on its thread ends the program before any window.
#include <gtest/gtest.h>

#include "app_process.hpp"

namespace kestrune::e2e {
namespace {

// The --fail-context host makes the context body return an error, so the test expects exit status
// 101, no LOADED line within half a second, and exactly two lines on standard error: first the
// context thread's report carrying the error text, then the main thread's line.
TEST(FailedContext, EndsWithStatus101TwoReportsAndNoWindow) {
  AppProcess app(KESTRUNE_E2E_HOST, {"--fail-context"});
  EXPECT_EQ(app.wait_exit(20s), 101);
  EXPECT_FALSE(app.wait_line("LOADED", 500ms).has_value());
  const std::string err = app.stderr_text();
  const std::string threadReport = "thread 'wickmere-context-creation-thread' stopped at app/run.cpp:";
  ASSERT_TRUE(err.starts_with(threadReport)) << err;
  EXPECT_NE(err.find(": called `Result::unwrap()` on an `Err` value: a test-only failure\n"),
            std::string::npos)
      << err;
  const std::string mainLine = "the generated Wickmere `Context` panicked during creation\n";
  EXPECT_TRUE(err.ends_with("\n" + mainLine)) << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 2) << err;
}

// Run without a display, the shipped program itself (not the test host) is expected to end with
// status 101 and a single report, from the main thread, naming the display failure.
TEST(FailedSetup, NoDisplayEndsWithStatus101AndOneReport) {
  AppProcess app(KESTRUNE_PROGRAM, {}, {"DISPLAY", "WAYLAND_DISPLAY"});
  EXPECT_EQ(app.wait_exit(20s), 101);
  const std::string err = app.stderr_text();
  EXPECT_TRUE(err.starts_with("thread 'main' stopped at shell/shell_run.cpp:")) << err;
  EXPECT_TRUE(err.ends_with(": Failed to setup app: cannot open the display\n")) << err;
}

}  // namespace
}  // namespace kestrune::e2e
