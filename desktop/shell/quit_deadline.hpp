#pragma once
// The last guard of quitting: once started, the process ends at the limit even when the way out
// is held up (an exit hook waiting for a lock that a stuck command holds, a library's own exit
// work). Disarmed only by its destruction, which a process that ends normally never reaches.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace wickmere {

class QuitDeadline {
 public:
  // At the limit, writes `line` to standard error and ends the process with `exitCode()`,
  // without running exit handlers or destructors (a stuck thread may still use what they free).
  QuitDeadline(std::chrono::milliseconds limit, std::string line, std::function<int()> exitCode);
  ~QuitDeadline();
  QuitDeadline(const QuitDeadline&) = delete;
  QuitDeadline& operator=(const QuitDeadline&) = delete;

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  bool m_disarmed = false;
  std::thread m_thread;
};

}  // namespace wickmere
