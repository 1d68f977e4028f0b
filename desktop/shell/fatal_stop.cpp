/*
 * Writes the one-line fatal report and ends the process. Reports prefer the thread-local name set
 * here over the operating system's name, falling back to "<unnamed>". fatal_stop writes the report
 * built by fatal_report and exits with kFatalExitStatus. The terminate handler sends uncaught
 * exceptions down the same path.
 */
#include "shell/fatal_stop.hpp"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>

#include "system/thread_name.hpp"

namespace wickmere {

namespace {
thread_local std::string t_thread_name;

// Source paths are shown from the desktop folder on ("app/run.cpp"), so a report reads
// the same wherever the tree was built.
std::string_view short_source_path(std::string_view file) {
  constexpr std::string_view kRoot = "desktop/";
  // rfind takes the last "desktop/", so "/src/desktop/app/run.cpp" becomes "app/run.cpp". A path
  // without it is shown whole.
  if (auto at = file.rfind(kRoot); at != std::string_view::npos) return file.substr(at + kRoot.size());
  return file;
}
}  // namespace

void set_current_thread_name(std::string_view name) {
  t_thread_name.assign(name);
  kestrune::system::set_system_thread_name(name);
}

void set_report_thread_name(std::string_view name) { t_thread_name.assign(name); }

std::string current_thread_name() {
  if (!t_thread_name.empty()) return t_thread_name;
  if (std::string kept = kestrune::system::system_thread_name(); !kept.empty()) return kept;
  return "<unnamed>";
}

std::string fatal_report(std::string_view thread, const std::source_location& where,
                         std::string_view message) {
  std::string line = "thread '";
  line += thread;
  line += "' stopped at ";
  line += short_source_path(where.file_name());
  line += ':' + std::to_string(where.line()) + ':' + std::to_string(where.column()) + ": ";
  line += message;
  return line;
}

void write_fatal_report(std::string_view message, const std::source_location& where) {
  std::string line = fatal_report(current_thread_name(), where, message);
  line += '\n';
  // One write, so reports of two threads never interleave within a line.
  [[maybe_unused]] auto written = ::write(STDERR_FILENO, line.data(), line.size());
}

void fatal_stop(std::string_view message, const std::source_location& where) {
  write_fatal_report(message, where);
  // _Exit skips atexit handlers and stream flushing, so every open C stream is flushed here first.
  std::fflush(nullptr);
  std::_Exit(kFatalExitStatus);
}

void install_terminate_handler() {
  std::set_terminate([] {
    std::string message = "terminated";
    if (std::exception_ptr current = std::current_exception()) {
      try {
        // Rethrowing the current exception is the way to learn its type, so what() can be quoted
        // when it derives from std::exception.
        std::rethrow_exception(current);
      } catch (const std::exception& error) {
        message = std::string("an exception escaped: ") + error.what();
      } catch (...) {
        message = "an exception of unknown type escaped";
      }
    }
    fatal_stop(message);
  });
}

}  // namespace wickmere
