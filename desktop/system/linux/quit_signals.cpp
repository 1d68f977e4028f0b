#include "system/quit_signals.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace kestrune::system {

namespace {
int g_pipe[2] = {-1, -1};
std::atomic<int> g_received{0};

// Only async-signal-safe work: a lock-free store and a write to a non-blocking pipe. A full
// pipe is readable already, so a byte that does not fit is not missed.
extern "C" void on_quit_signal(int signo) {
  const int savedErrno = errno;
  int none = 0;
  g_received.compare_exchange_strong(none, signo);
  const char byte = 1;
  [[maybe_unused]] auto written = ::write(g_pipe[1], &byte, 1);
  errno = savedErrno;
}
}  // namespace

int install_quit_signals() {
  if (g_pipe[0] >= 0) return g_pipe[0];
  if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return -1;
  struct sigaction action {};
  action.sa_handler = &on_quit_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int signo : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(signo, &action, nullptr);
  return g_pipe[0];
}

int quit_signal_received() { return g_received.load(); }

}  // namespace kestrune::system
