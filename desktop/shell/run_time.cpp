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
    throw;
  } catch (const std::exception& error) {
    return error.what();
  } catch (...) {
    return "unknown exception";
  }
}
}  // namespace

RunTime::RunTime(std::size_t threads) : m_pool(threads) {}

RunTime::~RunTime() { stop(); }

void RunTime::spawn(std::function<void()> task) {
  asio::post(m_pool, [task = std::move(task)] {
    try {
      task();
    } catch (...) {
      std::string line = "Wickmere: a background task failed: " + describe_current_exception() + "\n";
      [[maybe_unused]] auto written = ::write(STDERR_FILENO, line.data(), line.size());
    }
  });
}

void RunTime::stop() {
  m_pool.stop();
  m_pool.join();
}

CommandResult run_guarded(const CommandHandler& handler, CommandCall& call) {
  try {
    return handler(call);
  } catch (...) {
    return std::unexpected("command " + call.command + " failed: " + describe_current_exception());
  }
}

std::size_t default_worker_count() { return std::max<std::size_t>(2, std::thread::hardware_concurrency()); }

}  // namespace wickmere
