#include "system/quit_signals.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>

namespace kestrune::system {

namespace {
int g_pipe[2] = {-1, -1};
std::atomic<int> g_received{0};
std::atomic<bool> g_quitting{false};

extern "C" void on_quit_signal(int signo) {
  int expected = 0;
  if (g_quitting.load() || !g_received.compare_exchange_strong(expected, signo)) {
    ::_exit(128 + signo);
  }
  const char byte = 1;
  [[maybe_unused]] auto written = ::write(g_pipe[1], &byte, 1);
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

void mark_quitting() { g_quitting.store(true); }

int quit_signal_received() { return g_received.load(); }

}  // namespace kestrune::system
