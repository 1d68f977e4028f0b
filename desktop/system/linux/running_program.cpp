/*
 * Asks /proc/self for the running program's file and its arguments, as the kernel records them for
 * this process.
 */
#include "system/running_program.hpp"

#include <fstream>
#include <iterator>
#include <system_error>

namespace kestrune::system {

std::filesystem::path running_program_path() {
  std::error_code error;
  // The error overload gives an empty path rather than throwing when the link cannot be read.
  return std::filesystem::read_symlink("/proc/self/exe", error);
}

std::vector<std::string> running_program_arguments() {
  std::ifstream cmdline("/proc/self/cmdline", std::ios::binary);
  const std::string all((std::istreambuf_iterator<char>(cmdline)), std::istreambuf_iterator<char>());
  std::vector<std::string> arguments;
  // Each argument ends with a zero byte: "a", zero, "b", zero gives "a" then "b", and begin lands
  // on the end with no empty last entry.
  for (std::size_t begin = 0; begin < all.size();) {
    std::size_t end = all.find('\0', begin);
    if (end == std::string::npos) end = all.size();
    arguments.emplace_back(all.substr(begin, end - begin));
    begin = end + 1;
  }
  return arguments;
}

}  // namespace kestrune::system
