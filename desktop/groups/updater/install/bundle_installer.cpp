#include "groups/updater/install/bundle_installer.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

#include "groups/updater/download/locked_work_folder.hpp"
#include "groups/updater/download/staged_archive.hpp"
#include "groups/updater/install/bundle_version.hpp"
#include "groups/updater/install/safe_extraction.hpp"
#include "system/error_text.hpp"
#include "system/folder_exchange.hpp"

namespace kestrune::updater {
namespace {

namespace fs = std::filesystem;

// Every work folder's name starts so, an earlier version's backup and new folders included.
constexpr std::string_view kWorkPrefix = ".kestrune-update-";
// The clean-up at start clears what an interrupted download left, too, by this shared beginning.
static_assert(kStagingFolderPrefix.starts_with(kWorkPrefix));

std::error_code last_error() { return std::error_code(errno, std::generic_category()); }

std::string system_text(std::error_code error) { return system::numbered_error_text(error.value()); }

bool is_permission_error(std::error_code error) {
  return error == std::errc::permission_denied || error == std::errc::operation_not_permitted;
}

// The answers of a file system that cannot exchange two folders at all.
bool cannot_exchange(std::error_code error) {
  return error == std::errc::invalid_argument || error == std::errc::function_not_supported ||
         error == std::errc::operation_not_supported;
}

// The folders an installation may work in: beside the application folder, so that the exchange
// stays on one file system, else the system's temporary folder.
std::vector<fs::path> work_bases(const fs::path& applicationFolder) {
  std::vector<fs::path> bases = {applicationFolder.parent_path()};
  std::error_code error;
  if (auto temporary = fs::temp_directory_path(error); !error && temporary != bases.front()) {
    bases.push_back(temporary);
  }
  return bases;
}

// An installation's own folder, locked for as long as the installation runs; it holds the new
// folder and, after the exchange, the old one. Removed when the installation ends, unless it
// holds the only copy of the installed application.
std::expected<void, std::string> make_work_folder(const fs::path& applicationFolder, LockedWorkFolder& work) {
  std::error_code lastError = std::make_error_code(std::errc::no_such_file_or_directory);
  for (const auto& base : work_bases(applicationFolder)) {
    auto made = LockedWorkFolder::create(base, kWorkPrefix);
    if (!made) {
      lastError = std::error_code(made.error(), std::generic_category());
      continue;
    }
    work = std::move(*made);
    if (fs::create_directory(work.folder() / "new", lastError)) return {};
    work.clear();
  }
  return std::unexpected(system_text(lastError));
}

// The new folder takes the installed one's permission bits, not the work folder's 0700.
std::expected<void, std::string> prepare(const fs::path& installed, const fs::path& replacement,
                                         const SemanticVersion& offered) {
  struct stat status {};
  if (stat(installed.c_str(), &status) != 0) return std::unexpected(system_text(last_error()));
  if (chmod(replacement.c_str(), status.st_mode & 07777) != 0)
    return std::unexpected(system_text(last_error()));
  // The signature proves whose archive this is, not that it is the release the manifest named:
  // an older signed one offered under a newer version would otherwise roll the application back.
  // Build metadata ranks nothing, so a folder may carry other build metadata than the offer.
  auto version = bundle_version(replacement);
  if (!version) return std::unexpected("The update cannot be installed: " + version.error());
  if (!same_precedence(*version, offered)) {
    return std::unexpected("The update cannot be installed: its application folder is version " +
                           version->to_string() + ", not the offered " + offered.to_string());
  }
  return {};
}

// Puts `replacement` (inside the work folder) in place of `installed`; afterwards the old folder
// is in the work folder and goes with it.
std::expected<void, std::string> swap_into_place(const FolderMoves& moves, PrivilegedReplacement* privileged,
                                                 const fs::path& installed, const fs::path& replacement,
                                                 LockedWorkFolder& work) {
  const auto withRights = [&]() -> std::expected<void, std::string> {
    if (!privileged || !privileged->replace(installed, replacement)) {
      return std::unexpected(std::string(kPrivilegedMoveFailed));
    }
    return {};
  };
  // A work folder that had to go to the temporary folder means the user cannot write beside the
  // application; there the exchange fails for rights or for crossing file systems.
  const bool besideApplication = work.folder().parent_path() == installed.parent_path();
  const auto needsRights = [&](std::error_code error) {
    return is_permission_error(error) || (!besideApplication && error == std::errc::cross_device_link);
  };

  const auto exchangeError = moves.exchange(replacement, installed);
  if (!exchangeError) return {};
  if (needsRights(exchangeError)) return withRights();
  if (!cannot_exchange(exchangeError)) return std::unexpected(system_text(exchangeError));

  std::fprintf(stderr,
               "kestrune: the file system at `%s` cannot exchange two folders in one step (%s); "
               "the update replaces the application folder with two renames\n",
               installed.parent_path().c_str(), system_text(exchangeError).c_str());
  // Under its own name, so that a start after a kill between the renames can put it back.
  const auto aside = work.folder() / installed.filename();
  if (const auto asideError = moves.rename(installed, aside); asideError) {
    return needsRights(asideError) ? withRights() : std::unexpected(system_text(asideError));
  }
  if (const auto placeError = moves.rename(replacement, installed); placeError) {
    if (const auto backError = moves.rename(aside, installed); backError) {
      work.keep = true;
      return std::unexpected("The new app could not be put in place (" + system_text(placeError) +
                             ") and the installed one could not be moved back (" + system_text(backError) +
                             "); it is kept at `" + aside.string() + "`");
    }
    return std::unexpected(system_text(placeError));
  }
  return {};
}

}  // namespace

FolderMoves system_folder_moves() {
  return {
      [](const fs::path& first, const fs::path& second) { return system::exchange_folders(first, second); },
      [](const fs::path& from, const fs::path& to) {
        if (std::rename(from.c_str(), to.c_str()) == 0) return std::error_code();
        return last_error();
      },
      [](InstallStep) {},
  };
}

BundleInstaller::BundleInstaller(std::shared_ptr<PrivilegedReplacement> privileged, FolderMoves moves)
    : m_privileged(std::move(privileged)), m_moves(std::move(moves)) {}

std::expected<void, std::string> BundleInstaller::install(const ArchiveSource& archive,
                                                          const fs::path& applicationFolder,
                                                          const SemanticVersion& offered) const {
  const auto reached = [this](InstallStep step) {
    if (m_moves.reached) m_moves.reached(step);
  };
  LockedWorkFolder work;
  if (auto made = make_work_folder(applicationFolder, work); !made) return made;
  reached(InstallStep::WorkFolderMade);
  const auto replacement = work.folder() / "new";
  if (auto extracted = extract_update_archive(archive, replacement); !extracted) return extracted;
  reached(InstallStep::Unpacked);
  if (auto prepared = prepare(applicationFolder, replacement, offered); !prepared) return prepared;
  reached(InstallStep::Prepared);

  if (auto swapped = swap_into_place(m_moves, m_privileged.get(), applicationFolder, replacement, work);
      !swapped) {
    return swapped;
  }
  reached(InstallStep::Swapped);
  work.clear();
  reached(InstallStep::Cleared);

  // A fresh modification time tells the desktop that the application folder changed; whether
  // that works does not matter to the update.
  utimensat(AT_FDCWD, applicationFolder.c_str(), nullptr, 0);
  return {};
}

void clear_unfinished_installations(const fs::path& applicationFolder) {
  for (const auto& base : work_bases(applicationFolder)) {
    std::error_code error;
    std::vector<fs::path> found;
    for (fs::directory_iterator it(base, error), end; !error && it != end; it.increment(error)) {
      const auto name = it->path().filename().string();
      if (name.starts_with(kWorkPrefix) && it->symlink_status(error).type() == fs::file_type::directory) {
        found.push_back(it->path());
      }
    }
    for (const auto& folder : found) {
      const int lock = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (lock < 0) continue;
      // A lock that is held belongs to an installation that still runs. One that ended between
      // the two renames holds the only copy of the application folder: that goes back first.
      if (flock(lock, LOCK_EX | LOCK_NB) == 0) {
        const auto aside = folder / applicationFolder.filename();
        bool kept = false;
        if (!fs::exists(applicationFolder, error) && !error &&
            fs::symlink_status(aside, error).type() == fs::file_type::directory) {
          kept = std::rename(aside.c_str(), applicationFolder.c_str()) != 0;
        }
        if (!kept) fs::remove_all(folder, error);
      }
      close(lock);
    }
  }
}

}  // namespace kestrune::updater
