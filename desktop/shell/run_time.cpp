/*
 * Wraps an Asio thread pool: every task passes through guarded, which catches and reports anything
 * thrown, then goes onto the pool or onto a strand. drain joins the pool on a separate joiner
 * thread so the wait can end at a limit; stop then joins the pool either itself or through that
 * joiner. RunTimeTimers keeps pending steady timers by id under a mutex and spawns a fired timer's
 * task only while it is still listed.
 */
#include "shell/run_time.hpp"

#include <unistd.h>

#include <algorithm>
#include <exception>
#include <string>
#include <thread>

#include <asio/post.hpp>

namespace wickmere {

namespace {
std::string describe_current_exception() {
  try {
    // Rethrows the exception being handled, so this works only inside a catch block, as in both
    // callers.
    throw;
  } catch (const std::exception& error) {
    return error.what();
  } catch (...) {
    return "unknown exception";
  }
}

// The task behind the firewall every task of the run time has.
auto guarded(std::function<void()> task) {
  return [task = std::move(task)] {
    try {
      task();
    } catch (...) {
      std::string line = "Wickmere: a background task failed: " + describe_current_exception() + "\n";
      [[maybe_unused]] auto written = ::write(STDERR_FILENO, line.data(), line.size());
    }
  };
}
}  // namespace

RunTime::RunTime(std::size_t threads) : m_pool(threads) {}

RunTime::~RunTime() { stop(); }

void RunTime::spawn(std::function<void()> task) { asio::post(m_pool, guarded(std::move(task))); }

void RunTime::spawn(Strand& strand, std::function<void()> task) { asio::post(strand, guarded(std::move(task))); }

bool RunTime::drain(std::chrono::milliseconds limit) {
  // Only the first call starts the joiner; later calls wait on the same shared future, so a drain
  // after a timed-out one keeps waiting for that same join.
  if (!m_joiner.joinable()) {
    std::promise<void> joined;
    m_joined = joined.get_future().share();
    m_joiner = std::thread([this, joined = std::move(joined)]() mutable {
      m_pool.join();
      joined.set_value();
    });
  }
  return m_joined.wait_for(limit) == std::future_status::ready;
}

void RunTime::stop() {
  m_pool.stop();
  // The pool is joined once, by whoever began it.
  if (m_joiner.joinable()) {
    m_joiner.join();
  } else {
    m_pool.join();
  }
}

TimerId RunTimeTimers::start(std::chrono::milliseconds delay, std::function<void()> task) {
  std::lock_guard lock(m_mutex);
  TimerId id = m_nextId++;
  // After shut_down an id is still handed out, but nothing is listed for it, so its task never
  // runs and cancel answers false.
  if (m_shutDown) return id;
  auto timer = std::make_shared<asio::steady_timer>(m_runTime.executor(), delay);
  m_pending.emplace(id, timer);
  // The handler holds only a weak pointer, so a pending timer does not keep the timers alive; it
  // also runs on cancellation, ignoring the error code, and then the erase below finds nothing.
  timer->async_wait([weak = weak_from_this(), id, task = std::move(task)](const std::error_code&) {
    auto self = weak.lock();
    if (!self) return;
    {
      // A timer that was cancelled after it fired but before this ran is no longer listed.
      std::lock_guard lock(self->m_mutex);
      if (self->m_pending.erase(id) == 0) return;
    }
    // Through spawn, the timer's task gets the same exception firewall as any other task.
    self->m_runTime.spawn(task);
  });
  return id;
}

bool RunTimeTimers::cancel(TimerId id) {
  std::shared_ptr<asio::steady_timer> timer;
  {
    std::lock_guard lock(m_mutex);
    auto it = m_pending.find(id);
    if (it == m_pending.end()) return false;
    timer = std::move(it->second);
    m_pending.erase(it);
  }
  timer->cancel();
  return true;
}

void RunTimeTimers::shut_down() {
  std::map<TimerId, std::shared_ptr<asio::steady_timer>> pending;
  {
    std::lock_guard lock(m_mutex);
    m_shutDown = true;
    pending.swap(m_pending);
  }
  for (auto& [id, timer] : pending) timer->cancel();
}

CommandResult run_guarded(const CommandHandler& handler, CommandCall& call) {
  try {
    return handler(call);
  } catch (...) {
    // A handler throwing std::runtime_error("x") for command "open" answers "command open failed:
    // x".
    return std::unexpected("command " + call.command + " failed: " + describe_current_exception());
  }
}

// hardware_concurrency may answer 0 when unknown; the max then gives 2.
std::size_t default_worker_count() { return std::max<std::size_t>(2, std::thread::hardware_concurrency()); }

}  // namespace wickmere
