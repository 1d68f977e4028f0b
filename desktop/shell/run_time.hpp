#pragma once
// The asynchronous run time: Asio's thread pool, on which commands, timers and transfers run.
// Nothing here touches the platform; results travel back to the main thread by the shell.
#include <chrono>
#include <cstddef>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include <asio/steady_timer.hpp>
#include <asio/strand.hpp>
#include <asio/thread_pool.hpp>

#include "shell/command_group.hpp"

namespace wickmere {

class RunTime {
 public:
  explicit RunTime(std::size_t threads);
  ~RunTime();
  RunTime(const RunTime&) = delete;
  RunTime& operator=(const RunTime&) = delete;

  // Runs the task on a worker. Anything it throws is caught and reported on standard error,
  // so a faulty task never takes a worker thread or the process down.
  void spawn(std::function<void()> task);

  // Tasks spawned on one strand run one at a time, in the order they were spawned; one waiting
  // its turn holds no worker.
  using Strand = asio::strand<asio::thread_pool::executor_type>;
  Strand make_strand() { return asio::make_strand(m_pool.get_executor()); }
  void spawn(Strand& strand, std::function<void()> task);

  asio::thread_pool::executor_type executor() { return m_pool.get_executor(); }

  // Waits until every task queued so far (and every task they queue) has run, then lets the
  // workers end; pending timers must be cancelled first, or this waits for them too. Waits at
  // most `limit`: a task stuck in a system call cannot be interrupted, so it is left running
  // and the answer is false.
  bool drain(std::chrono::milliseconds limit);
  // Lets the running tasks finish and drops the queued ones; waits for the workers.
  void stop();

 private:
  asio::thread_pool m_pool;
  // The pool's join runs here, so that a wait for it can end at a limit.
  std::thread m_joiner;
  std::shared_future<void> m_joined;
};

// Timers whose tasks run on the run time.
class RunTimeTimers final : public Timers, public std::enable_shared_from_this<RunTimeTimers> {
 public:
  explicit RunTimeTimers(RunTime& runTime) : m_runTime(runTime) {}
  TimerId start(std::chrono::milliseconds delay, std::function<void()> task) override;
  bool cancel(TimerId id) override;
  // Cancels every pending timer (their tasks never run) and starts no more.
  void shut_down();

 private:
  RunTime& m_runTime;
  std::mutex m_mutex;
  TimerId m_nextId = 1;
  bool m_shutDown = false;
  std::map<TimerId, std::shared_ptr<asio::steady_timer>> m_pending;
};

// The exception firewall at the task boundary: a command that throws answers an error.
CommandResult run_guarded(const CommandHandler& handler, CommandCall& call);

// Two at least, so that one long command never holds every other call up.
std::size_t default_worker_count();

}  // namespace wickmere
