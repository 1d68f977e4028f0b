#pragma once
// Timers that run when the test says time has passed, never on their own.
#include <chrono>
#include <functional>
#include <map>
#include <mutex>

#include "shell/group_services.hpp"

namespace wickmere::testing {

class FakeTimers final : public Timers {
 public:
  TimerId start(std::chrono::milliseconds delay, std::function<void()> task) override {
    std::lock_guard lock(m_mutex);
    TimerId id = m_nextId++;
    m_pending.emplace(id, Pending{m_now + delay, std::move(task)});
    return id;
  }
  bool cancel(TimerId id) override {
    std::lock_guard lock(m_mutex);
    return m_pending.erase(id) > 0;
  }
  // Moves the clock on and runs, on this thread and in order of their time, the timers that
  // have come due (also those that the tasks start and that fall within the step).
  void advance(std::chrono::milliseconds step) {
    std::unique_lock lock(m_mutex);
    const auto until = m_now + step;
    for (;;) {
      auto due = m_pending.end();
      for (auto it = m_pending.begin(); it != m_pending.end(); ++it) {
        if (it->second.when <= until && (due == m_pending.end() || it->second.when < due->second.when)) due = it;
      }
      if (due == m_pending.end()) break;
      m_now = due->second.when;
      auto task = std::move(due->second.task);
      m_pending.erase(due);
      lock.unlock();
      task();
      lock.lock();
    }
    m_now = until;
  }
  std::size_t pending() const {
    std::lock_guard lock(m_mutex);
    return m_pending.size();
  }

 private:
  struct Pending {
    std::chrono::milliseconds when;
    std::function<void()> task;
  };
  mutable std::mutex m_mutex;
  TimerId m_nextId = 1;
  std::chrono::milliseconds m_now{0};
  std::map<TimerId, Pending> m_pending;
};

}  // namespace wickmere::testing
