/*
 * Starts a new copy of the running executable, found through /proc/self/exe, with the arguments
 * read from /proc/self/cmdline and this process's environment. The new process is not waited for,
 * so it runs on after this one ends.
 */
#include "shell/relaunch.hpp"

#include <spawn.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

extern char** environ;

namespace wickmere {

std::expected<void, std::string> start_process_again() {
  std::string executable;
  {
    std::vector<char> buffer(4096);
    // readlink writes no terminating null and returns the length it wrote, so the string is built
    // from that length.
    ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (length < 0)
      return std::unexpected(std::string("cannot find the running executable: ") + std::strerror(errno));
    executable.assign(buffer.data(), static_cast<std::size_t>(length));
  }
  std::ifstream cmdline("/proc/self/cmdline", std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(cmdline)), std::istreambuf_iterator<char>());
  std::vector<std::string> arguments;
  // The arguments each end with a null byte: "prog\0-v\0" yields "prog" and "-v"; a last one
  // without its null is still taken whole.
  for (std::size_t start = 0; start < all.size();) {
    std::size_t end = all.find('\0', start);
    if (end == std::string::npos) end = all.size();
    arguments.emplace_back(all.substr(start, end - start));
    start = end + 1;
  }
  // An empty cmdline leaves argv[0] as the executable path.
  if (arguments.empty()) arguments.push_back(executable);
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);

  pid_t child = 0;
  int status = ::posix_spawn(&child, executable.c_str(), nullptr, nullptr, argv.data(), environ);
  // posix_spawn reports failure through its return value, not errno.
  if (status != 0) return std::unexpected("cannot start " + executable + ": " + std::strerror(status));
  return {};
}

}  // namespace wickmere
