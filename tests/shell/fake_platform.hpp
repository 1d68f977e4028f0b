#pragma once
// A stand-in for the platform layer: a main-thread queue the test drains itself, and a record
// of every page callback in the order the page would have run them.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "shell/shell.hpp"

namespace wickmere::testing {

struct DeliveredCallback {
  std::string window;
  CallbackId callback;
  Json data;
};

class FakePlatform final : public PlatformBridge {
 public:
  void post_to_main(std::function<void()> task) override {
    {
      std::lock_guard lock(m_mutex);
      m_tasks.push_back(std::move(task));
    }
    m_posted.notify_all();
  }
  void run_page_callback(std::string_view window, CallbackId callback, const Json& data) override {
    delivered.push_back({std::string(window), callback, data});
  }
  void end_event_loop() override { ++loopEnds; }

  // Runs posted tasks, as the main loop would, until `done` holds or the time runs out.
  bool run_until(const std::function<bool()>& done,
                 std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
      std::function<void()> task;
      {
        std::unique_lock lock(m_mutex);
        if (!m_posted.wait_until(lock, deadline, [&] { return !m_tasks.empty(); })) return done();
        task = std::move(m_tasks.front());
        m_tasks.pop_front();
      }
      task();
    }
    return true;
  }

  std::vector<DeliveredCallback> delivered;
  int loopEnds = 0;

 private:
  std::mutex m_mutex;
  std::condition_variable m_posted;
  std::deque<std::function<void()>> m_tasks;
};

}  // namespace wickmere::testing
