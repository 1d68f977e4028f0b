// The first quit signal asks the loop to end; a second one, or one while quitting, ends at once.
#include "system/quit_signals.hpp"

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <csignal>

namespace kestrune::system {
namespace {

bool readable(int fd) {
  pollfd entry{fd, POLLIN, 0};
  return ::poll(&entry, 1, 0) == 1;
}

TEST(QuitSignalsDeathTest, TheFirstSignalAsksTheSecondEndsAtOnce) {
  EXPECT_EXIT(
      {
        int fd = install_quit_signals();
        if (fd < 0 || readable(fd)) std::_Exit(1);
        std::raise(SIGTERM);
        if (!readable(fd) || quit_signal_received() != SIGTERM) std::_Exit(2);
        std::raise(SIGINT);
        std::_Exit(3);
      },
      ::testing::ExitedWithCode(128 + SIGINT), "");
}

TEST(QuitSignalsDeathTest, ASignalWhileQuittingEndsAtOnce) {
  EXPECT_EXIT(
      {
        install_quit_signals();
        mark_quitting();
        std::raise(SIGHUP);
        std::_Exit(3);
      },
      ::testing::ExitedWithCode(128 + SIGHUP), "");
}

}  // namespace
}  // namespace kestrune::system
