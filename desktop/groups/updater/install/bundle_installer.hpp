#pragma once
// Replacing the installed application folder by the one in a verified update archive. The
// archive is unpacked into a work folder beside the installed one, the new folder gets the
// installed one's mode and must say it is the version that was offered, and the two folders
// then trade places in one step: at any moment, a kill included, the application folder is
// wholly the old or wholly the new version. The work folder is locked while an installation
// uses it; one that is not locked is what an installation that never finished left behind.
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <system_error>

#include "context/semantic_version.hpp"
#include "groups/updater/download/archive_source.hpp"
#include "groups/updater/install/privileged_replacement.hpp"

namespace kestrune::updater {

inline constexpr std::string_view kPrivilegedMoveFailed = "Failed to move the new app into place";

// Where an installation has got to; after each step the installed folder is whole.
enum class InstallStep {
  WorkFolderMade,  // the locked work folder exists, empty
  Unpacked,        // the new folder is unpacked in it
  Prepared,        // the new folder has the old one's mode and the offered version
  Swapped,         // the new folder is in place, the old one in the work folder
  Cleared,         // the work folder with the old folder is gone
};

// One change of folders on disk. It answers the system's error, so an empty (false) answer
// means the move was made.
using FolderRename =
    std::function<std::error_code(const std::filesystem::path& from, const std::filesystem::path& to)>;

// How the installer changes folders on disk; a test seam.
struct FolderMoves {
  // Trades the two folders' places in one step (system/folder_exchange.hpp).
  FolderRename exchange;
  // Renames a folder (rename); used only where the file system cannot exchange.
  FolderRename rename;
  // Told of every step as it is reached.
  std::function<void(InstallStep)> reached;
};
FolderMoves system_folder_moves();

class BundleInstaller {
 public:
  BundleInstaller(std::shared_ptr<PrivilegedReplacement> privileged,
                  FolderMoves moves = system_folder_moves());

  // Nothing changes unless the archive's folder says it is `offered`.
  std::expected<void, std::string> install(const ArchiveSource& archive,
                                           const std::filesystem::path& applicationFolder,
                                           const SemanticVersion& offered) const;

 private:
  std::shared_ptr<PrivilegedReplacement> m_privileged;
  FolderMoves m_moves;
};

// Removes the work folders that no running installation holds, beside the application folder
// and in the system's temporary folder; what cannot be removed is left.
void clear_unfinished_installations(const std::filesystem::path& applicationFolder);

}  // namespace kestrune::updater
