/*
 * Makes the folder with mkdtemp, which fills in the six X's, then opens the folder itself and
 * takes an exclusive, non-blocking flock on that descriptor. clear removes the tree before it
 * drops the descriptor.
 */
#include "groups/updater/download/locked_work_folder.hpp"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>

#include <cerrno>
#include <string>
#include <system_error>
#include <utility>

namespace kestrune::updater {

std::expected<LockedWorkFolder, int> LockedWorkFolder::create(const std::filesystem::path& base,
                                                              std::string_view prefix) {
  // Example: base "/tmp" and prefix ".x-" give "/tmp/.x-XXXXXX", which mkdtemp rewrites in place.
  std::string pattern = (base / (std::string(prefix) + "XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr) return std::unexpected(errno);
  LockedWorkFolder made;
  made.m_folder = pattern;
  made.m_lock = system::UniqueFd(::open(pattern.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  // LOCK_NB makes the call fail at once if the folder is already locked. errno is saved first
  // because clear's calls could overwrite it.
  if (!made.m_lock || ::flock(made.m_lock.get(), LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    made.clear();
    return std::unexpected(error);
  }
  return made;
}

LockedWorkFolder::LockedWorkFolder(LockedWorkFolder&& other) noexcept
    : keep(other.keep), m_folder(std::exchange(other.m_folder, {})), m_lock(std::move(other.m_lock)) {}

LockedWorkFolder& LockedWorkFolder::operator=(LockedWorkFolder&& other) noexcept {
  if (this != &other) {
    // The folder held before is removed (unless kept) and unlocked before the other one's is taken
    // over.
    clear();
    keep = other.keep;
    m_folder = std::exchange(other.m_folder, {});
    m_lock = std::move(other.m_lock);
  }
  return *this;
}

void LockedWorkFolder::clear() {
  std::error_code ignored;
  if (!m_folder.empty() && !keep) std::filesystem::remove_all(m_folder, ignored);
  m_folder.clear();
  m_lock.reset();
}

}  // namespace kestrune::updater
