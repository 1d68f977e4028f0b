#pragma once
// Replacing the installed application folder by the one in a verified update archive. The
// archive is unpacked into a fresh folder first; the installed folder is then moved into a
// backup folder and the new one put in its place. If anything fails after the installed folder
// was moved aside, it is moved back: the installed application is never lost.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <system_error>

#include "groups/updater/archive_source.hpp"
#include "groups/updater/privileged_replacement.hpp"

namespace kestrune::updater {

inline constexpr std::string_view kPrivilegedMoveFailed = "Failed to move the new app into place";

// How a folder is renamed; a test seam, the program uses std::filesystem::rename.
using FolderMove = std::function<std::error_code(const std::filesystem::path& from, const std::filesystem::path& to)>;
FolderMove plain_folder_move();

class BundleInstaller {
 public:
  BundleInstaller(std::shared_ptr<PrivilegedReplacement> privileged, FolderMove move = plain_folder_move());

  std::expected<void, std::string> install(const ArchiveSource& archive,
                                           const std::filesystem::path& applicationFolder) const;

 private:
  std::shared_ptr<PrivilegedReplacement> m_privileged;
  FolderMove m_move;
};

}  // namespace kestrune::updater
