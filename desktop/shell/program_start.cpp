/*
 * Captures the running program's path and arguments, less the program name, and starts a program
 * as a separate process with posix_spawn and this process's environment.
 */
#include "shell/program_start.hpp"

#include <spawn.h>

#include "system/error_text.hpp"
#include "system/running_program.hpp"

extern char** environ;

namespace wickmere {

ProgramStart capture_program_start() {
  ProgramStart start;
  start.executable = kestrune::system::running_program_path();
  std::vector<std::string> arguments = kestrune::system::running_program_arguments();
  // The first element is the program name, dropped so the rest can follow any program path.
  if (!arguments.empty()) start.arguments.assign(arguments.begin() + 1, arguments.end());
  return start;
}

std::expected<void, std::string> start_program(const std::filesystem::path& program,
                                               const std::vector<std::string>& arguments) {
  // owned keeps the strings alive while argv points into them; argv[0] is the program path, and
  // the array ends with the null pointer posix_spawn requires.
  std::vector<std::string> owned;
  owned.push_back(program.string());
  owned.insert(owned.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& argument : owned) argv.push_back(argument.data());
  argv.push_back(nullptr);
  pid_t child = 0;
  int status = ::posix_spawn(&child, owned.front().c_str(), nullptr, nullptr, argv.data(), environ);
  // posix_spawn returns its error number instead of setting errno.
  if (status != 0) return std::unexpected("cannot start " + program.string() + ": " + kestrune::system::error_text(status));
  return {};
}

}  // namespace wickmere
