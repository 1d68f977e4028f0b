/*
 * Checks the fatal-stop report text, and that both fatal_stop and an exception escaping a thread
 * end the process with kFatalExitStatus after writing one line that names the thread and where it
 * stopped.
 */
#include "shell/fatal_stop.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

namespace wickmere {
namespace {

TEST(FatalStop, OneReportWithTheThreadNameTheLocationAndTheMessage) {
  // The report must end with this file, line and column, so the location is captured here and
  // compared piece by piece.
  const std::source_location here = std::source_location::current();
  const std::string report = fatal_report("main", here, "boom");
  EXPECT_TRUE(report.starts_with("thread 'main' stopped at ")) << report;
  EXPECT_TRUE(report.ends_with("fatal_stop_test.cpp:" + std::to_string(here.line()) + ":" +
                               std::to_string(here.column()) + ": boom"))
      << report;
}

TEST(FatalStopDeathTest, EndsWithStatus101AndTheNamedThreadsReport) {
  EXPECT_EXIT(
      {
        std::thread worker([] {
          // The name is set on the worker thread itself, and the report must carry it rather than
          // main's.
          set_current_thread_name("wickmere-context-creation-thread");
          fatal_stop("unable to create thread with 8MiB stack: out of luck");
        });
        worker.join();
      },
      ::testing::ExitedWithCode(kFatalExitStatus),
      "^thread 'wickmere-context-creation-thread' stopped at [^ ]*fatal_stop_test.cpp:[0-9]+:[0-9]+: "
      "unable to create thread with 8MiB stack: out of luck\n$");
}

// With the terminate handler installed, an exception leaving a thread's function becomes a fatal
// stop whose message prefixes the exception's text.
TEST(FatalStopDeathTest, AnUncaughtExceptionIsAFatalStopToo) {
  EXPECT_EXIT(
      {
        set_report_thread_name("main");
        install_terminate_handler();
        std::thread([] { throw std::runtime_error("lost"); }).join();
      },
      ::testing::ExitedWithCode(kFatalExitStatus), "stopped at .*: an exception escaped: lost\n$");
}

}  // namespace
}  // namespace wickmere
