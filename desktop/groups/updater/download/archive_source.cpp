/*
 * Reads an archive held either as an in-memory span or as a file path. read_blocks streams a file
 * through one reused 64 KiB buffer, while whole maps the file read-only and hands that mapping to
 * a WholeArchive, whose destructor unmaps it. Both open the file through open_regular, so a path
 * to a device, pipe or folder fails with an I/O error instead of blocking or being read.
 */
#include "groups/updater/download/archive_source.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <utility>

#include "system/error_text.hpp"
#include "system/unique_fd.hpp"

namespace kestrune::updater {
namespace {

constexpr std::size_t kBlockSize = 64 * 1024;

std::string io_error(int code) { return "I/O error: " + system::error_text(code); }

// Opens a regular file for reading without blocking on anything that is not one.
std::expected<void, std::string> open_regular(const std::filesystem::path& path, system::UniqueFd& file,
                                              struct stat& status) {
  // O_NONBLOCK keeps the open itself from waiting on a FIFO with no writer; the S_ISREG check
  // below then refuses such a file with EINVAL.
  file = system::UniqueFd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (!file) return std::unexpected(io_error(errno));
  if (::fstat(file.get(), &status) != 0) return std::unexpected(io_error(errno));
  if (!S_ISREG(status.st_mode)) return std::unexpected(io_error(EINVAL));
  return {};
}

}  // namespace

// Only the mapping is taken from the moved-from object, which keeps its span but no longer unmaps
// anything.
WholeArchive::WholeArchive(WholeArchive&& other) noexcept
    : m_bytes(other.m_bytes), m_mapping(std::exchange(other.m_mapping, nullptr)) {}

WholeArchive::~WholeArchive() {
  if (m_mapping != nullptr) ::munmap(m_mapping, m_bytes.size());
}

std::span<const std::uint8_t> ArchiveSource::bytes() const {
  const auto* bytes = std::get_if<std::span<const std::uint8_t>>(&m_source);
  return bytes != nullptr ? *bytes : std::span<const std::uint8_t>();
}

std::expected<void, std::string> ArchiveSource::read_blocks(
    const std::function<void(std::span<const std::uint8_t>)>& take) const {
  const auto* path = file();
  if (path == nullptr) {
    take(bytes());
    return {};
  }
  system::UniqueFd opened;
  struct stat status {};
  if (auto ready = open_regular(*path, opened, status); !ready) return ready;
  // The one block is reused for every read, so `take` must copy whatever it keeps before it
  // returns.
  std::array<std::uint8_t, kBlockSize> block{};
  for (;;) {
    const ssize_t got = ::read(opened.get(), block.data(), block.size());
    // A read cut short by a signal is retried, and a read of zero bytes means the end of the file.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::unexpected(io_error(errno));
    if (got == 0) return {};
    take(std::span(block.data(), static_cast<std::size_t>(got)));
  }
}

std::expected<WholeArchive, std::string> ArchiveSource::whole() const {
  const auto* path = file();
  if (path == nullptr) return WholeArchive(bytes(), nullptr);
  system::UniqueFd opened;
  struct stat status {};
  if (auto ready = open_regular(*path, opened, status); !ready) return std::unexpected(ready.error());
  // mmap refuses a length of zero, so an empty file becomes an empty span with no mapping.
  if (status.st_size == 0) return WholeArchive({}, nullptr);
  const auto size = static_cast<std::size_t>(status.st_size);
  void* mapping = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, opened.get(), 0);
  if (mapping == MAP_FAILED) return std::unexpected(io_error(errno));
  return WholeArchive(std::span(static_cast<const std::uint8_t*>(mapping), size), mapping);
}

}  // namespace kestrune::updater
