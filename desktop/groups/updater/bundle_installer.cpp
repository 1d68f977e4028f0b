#include "groups/updater/bundle_installer.hpp"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cerrno>
#include <optional>
#include <vector>

#include "groups/updater/safe_extraction.hpp"

namespace kestrune::updater {
namespace {

std::string system_text(std::error_code error) {
  return error.message() + " (os error " + std::to_string(error.value()) + ")";
}

std::expected<std::filesystem::path, std::error_code> make_fresh_folder(const std::filesystem::path& base,
                                                                        std::string_view prefix) {
  std::string pattern = (base / (std::string(prefix) + "XXXXXX")).string();
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (mkdtemp(buffer.data()) == nullptr) return std::unexpected(std::error_code(errno, std::generic_category()));
  return std::filesystem::path(buffer.data());
}

// The backup and extraction folders, removed when the installation ends whichever way.
struct WorkFolders {
  std::filesystem::path backup;
  std::filesystem::path extraction;
  bool keepBackup = false;  // set when the old application could not be moved back out of it

  ~WorkFolders() {
    std::error_code ignored;
    if (!extraction.empty()) std::filesystem::remove_all(extraction, ignored);
    if (!backup.empty() && !keepBackup) std::filesystem::remove_all(backup, ignored);
  }
};

// Both folders are made beside the application folder when it can be written there, so that
// the moves stay on one file system (a temporary folder on another one, such as a tmpfs /tmp,
// would make every rename fail); otherwise in the system's temporary folder.
std::expected<void, std::string> make_work_folders(const std::filesystem::path& applicationFolder,
                                                   WorkFolders& folders) {
  std::error_code error;
  std::vector<std::filesystem::path> bases = {applicationFolder.parent_path()};
  if (auto temporary = std::filesystem::temp_directory_path(error); !error) bases.push_back(temporary);
  std::error_code lastError = error;
  for (const auto& base : bases) {
    auto backup = make_fresh_folder(base, ".kestrune-update-backup-");
    if (!backup) {
      lastError = backup.error();
      continue;
    }
    auto extraction = make_fresh_folder(base, ".kestrune-update-new-");
    if (!extraction) {
      std::filesystem::remove(*backup, error);
      lastError = extraction.error();
      continue;
    }
    folders.backup = *backup;
    folders.extraction = *extraction;
    return {};
  }
  return std::unexpected(system_text(lastError));
}

bool is_permission_error(std::error_code error) {
  return error == std::errc::permission_denied || error == std::errc::operation_not_permitted;
}

}  // namespace

FolderMove plain_folder_move() {
  return [](const std::filesystem::path& from, const std::filesystem::path& to) {
    std::error_code error;
    std::filesystem::rename(from, to, error);
    return error;
  };
}

BundleInstaller::BundleInstaller(std::shared_ptr<PrivilegedReplacement> privileged, FolderMove move)
    : m_privileged(std::move(privileged)), m_move(std::move(move)) {}

std::expected<void, std::string> BundleInstaller::install(const ArchiveSource& archive,
                                                          const std::filesystem::path& applicationFolder) const {
  WorkFolders folders;
  if (auto made = make_work_folders(applicationFolder, folders); !made) return std::unexpected(made.error());
  if (auto extracted = extract_update_archive(archive, folders.extraction); !extracted) {
    return std::unexpected(extracted.error());
  }

  const auto aside = folders.backup / "current_app";
  if (const auto moved = m_move(applicationFolder, aside); !moved) {
    if (const auto placed = m_move(folders.extraction, applicationFolder); placed) {
      if (const auto back = m_move(aside, applicationFolder); back) {
        folders.keepBackup = true;
        return std::unexpected("The new app could not be put in place (" + system_text(placed) +
                               ") and the installed one could not be moved back (" + system_text(back) +
                               "); it is kept at `" + aside.string() + "`");
      }
      return std::unexpected(system_text(placed));
    }
  } else if (is_permission_error(moved)) {
    if (!m_privileged || !m_privileged->replace(applicationFolder, folders.extraction)) {
      return std::unexpected(std::string(kPrivilegedMoveFailed));
    }
  } else {
    return std::unexpected(system_text(moved));
  }

  // A fresh modification time tells the desktop that the application folder changed; whether
  // that works does not matter to the update.
  utimensat(AT_FDCWD, applicationFolder.c_str(), nullptr, 0);
  return {};
}

}  // namespace kestrune::updater
