/*
 * Test timers whose clock moves only in advance. A started task is kept under a new, increasing id
 * and is due at the current time plus its delay; cancel drops it. Advance runs due tasks one by
 * one on the caller's thread, earliest first, with the mutex released, so a task may start or
 * cancel timers itself.
 */
#pragma once
// Timers on a clock that only moves when the test says so; due timers run on the test's thread.
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <utility>

#include "shell/group_services.hpp"

namespace kestrune::store {

class ManualTimers final : public wickmere::Timers {
 public:
  wickmere::TimerId start(std::chrono::milliseconds delay, std::function<void()> task) override {
    std::lock_guard lock(m_mutex);
    wickmere::TimerId id = ++m_lastId;
    m_pending.emplace(id, Pending{m_now + delay, std::move(task)});
    ++started;
    return id;
  }
  bool cancel(wickmere::TimerId id) override {
    std::lock_guard lock(m_mutex);
    return m_pending.erase(id) > 0;
  }
  void advance(std::chrono::milliseconds by) {
    std::unique_lock lock(m_mutex);
    m_now += by;
    for (;;) {
      auto due = m_pending.end();
      for (auto it = m_pending.begin(); it != m_pending.end(); ++it)
        if (it->second.due <= m_now && (due == m_pending.end() || it->second.due < due->second.due)) due = it;
      if (due == m_pending.end()) return;
      auto task = std::move(due->second.task);
      m_pending.erase(due);
      // The task runs unlocked, so it can call start without a deadlock. A timer it starts with
      // zero delay is already due and runs in this same advance.
      lock.unlock();
      task();
      lock.lock();
    }
  }
  std::size_t pending() {
    std::lock_guard lock(m_mutex);
    return m_pending.size();
  }
  // Counts every start, including timers cancelled later.
  int started = 0;

 private:
  struct Pending {
    std::chrono::milliseconds due;
    std::function<void()> task;
  };
  std::mutex m_mutex;
  std::chrono::milliseconds m_now{0};
  wickmere::TimerId m_lastId = 0;
  std::map<wickmere::TimerId, Pending> m_pending;
};

}  // namespace kestrune::store
