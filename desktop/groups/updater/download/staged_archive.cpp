#include "groups/updater/download/staged_archive.hpp"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <vector>

#include "system/error_text.hpp"

namespace kestrune::updater {
namespace {

std::string system_text(int code) { return system::error_text(code) + " (os error " + std::to_string(code) + ")"; }

std::expected<std::filesystem::path, int> make_folder(const std::filesystem::path& base) {
  std::string pattern = (base / (std::string(kStagingFolderPrefix) + "XXXXXX")).string();
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (::mkdtemp(buffer.data()) == nullptr) return std::unexpected(errno);
  return std::filesystem::path(buffer.data());
}

}  // namespace

std::expected<std::unique_ptr<StagedArchive>, std::string> StagedArchive::create(
    const std::optional<std::filesystem::path>& applicationFolder) {
  std::vector<std::filesystem::path> bases;
  if (applicationFolder) bases.push_back(applicationFolder->parent_path());
  std::error_code error;
  if (auto temporary = std::filesystem::temp_directory_path(error); !error) bases.push_back(temporary);
  int lastError = error ? error.value() : ENOENT;
  for (const auto& base : bases) {
    auto folder = make_folder(base);
    if (!folder) {
      lastError = folder.error();
      continue;
    }
    const int lock = ::open(folder->c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (lock < 0 || ::flock(lock, LOCK_EX | LOCK_NB) != 0) {
      lastError = errno;
      if (lock >= 0) ::close(lock);
      std::filesystem::remove(*folder, error);
      continue;
    }
    auto file = *folder / "update.tar.gz";
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
      lastError = errno;
      ::close(lock);
      std::filesystem::remove(*folder, error);
      continue;
    }
    return std::unique_ptr<StagedArchive>(new StagedArchive(*folder, std::move(file), fd, lock));
  }
  return std::unexpected(system_text(lastError));
}

StagedArchive::~StagedArchive() {
  if (m_fd >= 0) ::close(m_fd);
  std::error_code ignored;
  std::filesystem::remove_all(m_folder, ignored);
  if (m_lock >= 0) ::close(m_lock);
}

std::expected<void, std::string> StagedArchive::append(std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(m_fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return std::unexpected(system_text(errno));
    bytes = bytes.subspan(static_cast<std::size_t>(written));
    m_size += static_cast<std::uint64_t>(written);
  }
  return {};
}

std::expected<void, std::string> StagedArchive::close() {
  const int fd = m_fd;
  m_fd = -1;
  if (fd >= 0 && ::close(fd) != 0) return std::unexpected(system_text(errno));
  return {};
}

}  // namespace kestrune::updater
