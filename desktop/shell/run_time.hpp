#pragma once
// The asynchronous run time: Asio's thread pool, on which commands, timers and transfers run.
// Nothing here touches the platform; results travel back to the main thread by the shell.
#include <cstddef>
#include <functional>
#include <memory>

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

  asio::thread_pool::executor_type executor() { return m_pool.get_executor(); }

  // Lets the running tasks finish and drops the queued ones; waits for the workers.
  void stop();

 private:
  asio::thread_pool m_pool;
};

// The exception firewall at the task boundary: a command that throws answers an error.
CommandResult run_guarded(const CommandHandler& handler, CommandCall& call);

// Two at least, so that one long command (a download, a dialog waiting for the user) never
// holds every other call up.
std::size_t default_worker_count();

}  // namespace wickmere
