#pragma once
// Fatal stops: one report on standard error (the thread's name, the source location and the
// message), then exit status 101. Every start-up failure and every broken invariant ends here.
#include <source_location>
#include <string>
#include <string_view>

namespace wickmere {

inline constexpr int kFatalExitStatus = 101;

// The name reports give to the calling thread. The operating system keeps only 15 bytes of a
// thread's name, so the full name is kept here as well.
void set_current_thread_name(std::string_view name);
// Names the thread for reports only, leaving the operating system's name alone (the main
// thread's system name is the process name that tools such as ps show).
void set_report_thread_name(std::string_view name);
std::string current_thread_name();

// The report line, without its line feed: "thread '<name>' stopped at <file>:<line>:<col>: <msg>".
std::string fatal_report(std::string_view thread, const std::source_location& where,
                         std::string_view message);

// Writes the report for the calling thread.
void write_fatal_report(std::string_view message,
                        const std::source_location& where = std::source_location::current());

// Makes an exception that nothing caught (std::terminate) a fatal stop like any other, with
// its report and exit status 101, instead of an abort.
void install_terminate_handler();

[[noreturn]] void fatal_stop(std::string_view message,
                             const std::source_location& where = std::source_location::current());

}  // namespace wickmere
