#pragma once
// A fresh folder for one run of the updater's work, named by the caller's prefix and six random
// characters, and locked (flock) for as long as its owner holds it: the clean-up at start removes
// only the folders it can lock, so it leaves a running update's folder alone. The folder goes
// before its lock does, so that no clean-up can take over one that is half removed.
#include <expected>
#include <filesystem>
#include <string_view>

#include "system/unique_fd.hpp"

namespace kestrune::updater {

class LockedWorkFolder {
 public:
  // A fresh folder in `base`, locked; the error number when it cannot be made or locked, and
  // then nothing of it is left in `base`.
  static std::expected<LockedWorkFolder, int> create(const std::filesystem::path& base,
                                                     std::string_view prefix);

  LockedWorkFolder() = default;
  LockedWorkFolder(LockedWorkFolder&& other) noexcept;
  LockedWorkFolder& operator=(LockedWorkFolder&& other) noexcept;
  LockedWorkFolder(const LockedWorkFolder&) = delete;
  LockedWorkFolder& operator=(const LockedWorkFolder&) = delete;
  ~LockedWorkFolder() { clear(); }

  // Removes the folder with all it holds, unless it is kept, and then gives up the lock.
  void clear();

  const std::filesystem::path& folder() const { return m_folder; }
  // Set when the folder holds the only copy of something, which must then outlive the run.
  bool keep = false;

 private:
  std::filesystem::path m_folder;
  system::UniqueFd m_lock;
};

}  // namespace kestrune::updater
