#include "shell/program_start.hpp"

#include <spawn.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <system_error>

extern char** environ;

namespace wickmere {

ProgramStart capture_program_start() {
  ProgramStart start;
  std::error_code error;
  start.executable = std::filesystem::read_symlink("/proc/self/exe", error);
  std::ifstream cmdline("/proc/self/cmdline", std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(cmdline)), std::istreambuf_iterator<char>());
  bool first = true;
  for (std::size_t begin = 0; begin < all.size();) {
    std::size_t end = all.find('\0', begin);
    if (end == std::string::npos) end = all.size();
    if (!first) start.arguments.emplace_back(all.substr(begin, end - begin));
    first = false;
    begin = end + 1;
  }
  return start;
}

std::expected<void, std::string> start_program(const std::filesystem::path& program,
                                               const std::vector<std::string>& arguments) {
  std::vector<std::string> owned;
  owned.push_back(program.string());
  owned.insert(owned.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& argument : owned) argv.push_back(argument.data());
  argv.push_back(nullptr);
  pid_t child = 0;
  int status = ::posix_spawn(&child, owned.front().c_str(), nullptr, nullptr, argv.data(), environ);
  if (status != 0) return std::unexpected("cannot start " + program.string() + ": " + std::strerror(status));
  return {};
}

}  // namespace wickmere
