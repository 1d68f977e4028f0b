/*
 * Creates the staging folder and its archive file by trying each base folder in turn. It then
 * appends the body with write and closes the file on request. The LockedWorkFolder member removes
 * the folder when the object is destroyed.
 */
#include "groups/updater/download/staged_archive.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <vector>

#include "system/error_text.hpp"

namespace kestrune::updater {

std::expected<std::unique_ptr<StagedArchive>, std::string> StagedArchive::create(
    const std::optional<std::filesystem::path>& applicationFolder) {
  // Unlike the installer's places, these keep the temporary folder even when it is the first.
  std::vector<std::filesystem::path> bases;
  // The application folder's parent is tried first, so the archive lands on the installation's
  // file system whenever that can be written.
  if (applicationFolder) bases.push_back(applicationFolder->parent_path());
  std::error_code error;
  if (auto temporary = std::filesystem::temp_directory_path(error); !error) bases.push_back(temporary);
  // ENOENT stands for the case where no base folder was found at all; each failed attempt below
  // replaces it with its own error.
  int lastError = error ? error.value() : ENOENT;
  for (const auto& base : bases) {
    auto folder = LockedWorkFolder::create(base, kStagingFolderPrefix);
    if (!folder) {
      lastError = folder.error();
      continue;
    }
    auto file = folder->folder() / "update.tar.gz";
    // O_EXCL with O_NOFOLLOW makes the open fail rather than reuse or follow anything already at
    // that name; mode 0600 keeps the file to its owner.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
      lastError = errno;
      continue;
    }
    return std::unique_ptr<StagedArchive>(new StagedArchive(std::move(*folder), std::move(file), fd));
  }
  return std::unexpected(system::numbered_error_text(lastError));
}

StagedArchive::~StagedArchive() {
  // The folder, then its lock, go with the members.
  if (m_fd >= 0) ::close(m_fd);
}

std::expected<void, std::string> StagedArchive::append(std::span<const std::uint8_t> bytes) {
  // write may take fewer bytes than asked, so the loop goes on with the rest; m_size counts only
  // the bytes actually written.
  while (!bytes.empty()) {
    const ssize_t written = ::write(m_fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return std::unexpected(system::numbered_error_text(errno));
    bytes = bytes.subspan(static_cast<std::size_t>(written));
    m_size += static_cast<std::uint64_t>(written);
  }
  return {};
}

std::expected<void, std::string> StagedArchive::close() {
  const int fd = m_fd;
  // The descriptor is forgotten before it is closed, so the destructor never closes it a second
  // time, even after a failed close.
  m_fd = -1;
  if (fd >= 0 && ::close(fd) != 0) return std::unexpected(system::numbered_error_text(errno));
  return {};
}

}  // namespace kestrune::updater
