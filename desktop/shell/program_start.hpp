#pragma once
// The running program and its arguments as they were when the process began. Taken at start,
// because an update may move the installed program aside before a relaunch asks for it.
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

namespace wickmere {

struct ProgramStart {
  std::filesystem::path executable;
  std::vector<std::string> arguments;  // all but the program name
};

ProgramStart capture_program_start();

// Starts `program` with the arguments, as a process of its own that outlives this one.
std::expected<void, std::string> start_program(const std::filesystem::path& program,
                                               const std::vector<std::string>& arguments);

}  // namespace wickmere
