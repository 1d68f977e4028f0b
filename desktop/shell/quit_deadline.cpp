/*
 * Arms a watchdog thread at construction; the destructor sets m_disarmed under the mutex, wakes
 * the thread and joins it.
 */
#include "shell/quit_deadline.hpp"

#include <unistd.h>

#include <cstdlib>

namespace wickmere {

QuitDeadline::QuitDeadline(std::chrono::milliseconds limit, std::string line, std::function<int()> exitCode) {
  m_thread = std::thread([this, limit, line = std::move(line), exitCode = std::move(exitCode)] {
    std::unique_lock lock(m_mutex);
    // With the predicate, true means disarmed even across spurious wakeups; false means the limit
    // passed.
    if (m_changed.wait_for(lock, limit, [this] { return m_disarmed; })) return;
    [[maybe_unused]] auto written = ::write(STDERR_FILENO, line.data(), line.size());
    // The exit code is read only now, so a later change still counts.
    std::_Exit(exitCode());
  });
}

QuitDeadline::~QuitDeadline() {
  {
    std::lock_guard lock(m_mutex);
    m_disarmed = true;
  }
  m_changed.notify_all();
  m_thread.join();
}

}  // namespace wickmere
