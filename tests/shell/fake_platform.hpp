#pragma once
// A stand-in for the platform layer: a main-thread queue the test drains itself, a record of
// every page callback in the order the page would have run them, and the dialogs asked for,
// each waiting for the test to answer it.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "shell/shell.hpp"

namespace wickmere::testing {

struct DeliveredCallback {
  std::string window;
  CallbackId callback;
  Json data;
  std::string text;  // the data as the page receives it, keys in their order
};

struct AskedMessage {
  std::string window;
  MessageBoxRequest request;
  std::function<void(MessageBoxAnswer)> done;
};

struct AskedFilePanel {
  std::string window;
  FilePanelRequest request;
  std::function<void(FilePanelAnswer)> done;
};

class FakePlatform final : public PlatformBridge {
 public:
  // The run's steps (shell_run.hpp) are named in `steps` as they are taken; the event loop
  // returns at once, as though the person had quit.
  std::expected<void, std::string> start(const std::optional<kestrune::IconPixels>&) override {
    steps.push_back("start");
    if (startError) return std::unexpected(*startError);
    return {};
  }
  void watch_quit_signals(int) override { steps.push_back("watch quit signals"); }
  void serve_scheme() override { steps.push_back("serve scheme"); }
  std::expected<void, std::string> open_window(const kestrune::WindowSettings& settings,
                                               const std::vector<InitScript>& initScripts) override {
    steps.push_back("open " + settings.label + " with " + std::to_string(initScripts.size()) + " scripts");
    return {};
  }
  void run_event_loop() override { steps.push_back("run loop"); }
  void close_dialogs() override { steps.push_back("close dialogs"); }
  void close_windows() override { steps.push_back("close windows"); }

  void post_to_main(std::function<void()> task) override {
    {
      std::lock_guard lock(m_mutex);
      m_tasks.push_back(std::move(task));
    }
    m_posted.notify_all();
  }
  void run_page_callback(std::string_view window, CallbackId callback, const PageCallbackData& data) {
    delivered.push_back({std::string(window), callback, Json(data), data.dump()});
  }
  void run_page_callback_text(std::string_view window, CallbackId callback, const std::string& data) override {
    run_page_callback(window, callback, PageCallbackData::parse(data));
  }
  void end_event_loop() override { ++loopEnds; }
  void show_message(std::string_view window, MessageBoxRequest request,
                    std::function<void(MessageBoxAnswer)> done) override {
    messages.push_back({std::string(window), std::move(request), std::move(done)});
  }
  void show_file_panel(std::string_view window, FilePanelRequest request,
                       std::function<void(FilePanelAnswer)> done) override {
    panels.push_back({std::string(window), std::move(request), std::move(done)});
  }

  // Runs posted tasks, as the main loop would, until `done` holds or the time runs out. The
  // limit only keeps a broken test from hanging; passing tests never reach it.
  bool run_until(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(30)) {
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

  // Runs what is queued now, without waiting for more.
  void run_queued() {
    for (;;) {
      std::function<void()> task;
      {
        std::lock_guard lock(m_mutex);
        if (m_tasks.empty()) return;
        task = std::move(m_tasks.front());
        m_tasks.pop_front();
      }
      task();
    }
  }

  std::vector<DeliveredCallback> delivered;
  std::vector<AskedMessage> messages;
  std::vector<AskedFilePanel> panels;
  int loopEnds = 0;
  std::vector<std::string> steps;
  std::optional<std::string> startError;

 private:
  std::mutex m_mutex;
  std::condition_variable m_posted;
  std::deque<std::function<void()>> m_tasks;
};

}  // namespace wickmere::testing
