// Every quit signal only asks the loop to end, the first as much as any that follows it: a
// session's SIGHUP right after SIGTERM must not end the process before its stores are written.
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

void drain(int fd) {
  char bytes[16];
  while (::read(fd, bytes, sizeof bytes) > 0) {
  }
}

// In a child of its own: the handlers are the process's.
TEST(QuitSignalsDeathTest, EachSignalAsksAgainAndNoneEndsTheProcess) {
  EXPECT_EXIT(
      {
        int fd = install_quit_signals();
        if (fd < 0 || readable(fd)) std::_Exit(1);
        std::raise(SIGTERM);
        if (!readable(fd) || quit_signal_received() != SIGTERM) std::_Exit(2);
        drain(fd);
        // The loop has taken the first request and the end is under way.
        for (int again : {SIGHUP, SIGINT, SIGTERM}) {
          std::raise(again);
          if (!readable(fd)) std::_Exit(3);
          drain(fd);
        }
        if (quit_signal_received() != SIGTERM) std::_Exit(4);
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace kestrune::system
