/*
 * Reads a small file whole through one descriptor: it opens without blocking, checks the type and
 * size with fstat on that same descriptor, then reads no more than the size seen there.
 */
#include "system/small_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "system/error_text.hpp"
#include "system/unique_fd.hpp"

namespace kestrune::system {
namespace {

// Reads errno, so it must run right after the call that failed, before anything else can change
// it.
std::string failure(const std::filesystem::path& path) {
  return "cannot read `" + path.string() + "`: " + error_text(errno);
}

}  // namespace

std::expected<std::string, std::string> read_small_file(const std::filesystem::path& path, std::size_t largest) {
  // UniqueFd closes the descriptor on every return below, the early error returns included.
  UniqueFd file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!file) return std::unexpected(failure(path));
  struct stat status {};
  if (::fstat(file.get(), &status) != 0) return std::unexpected(failure(path));
  // Folders, pipes and devices are refused here, before any read.
  if (!S_ISREG(status.st_mode)) return std::unexpected("`" + path.string() + "` is not a file");
  if (static_cast<std::size_t>(status.st_size) > largest) {
    return std::unexpected("`" + path.string() + "` is larger than " + std::to_string(largest) + " bytes");
  }
  // Never more than the size seen: a file that grows meanwhile is read as it was.
  std::string bytes(static_cast<std::size_t>(status.st_size), '\0');
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    const ssize_t got = ::read(file.get(), bytes.data() + filled, bytes.size() - filled);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::unexpected(failure(path));
    // Zero means the end came early because the file shrank; the resize below keeps only the bytes
    // actually read.
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }
  bytes.resize(filled);
  return bytes;
}

}  // namespace kestrune::system
