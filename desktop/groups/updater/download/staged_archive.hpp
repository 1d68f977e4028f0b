#pragma once
// A downloaded update archive, written to a file of its own as it arrives and kept there until
// it is installed or given up, so that its size never weighs on memory. The file lies in a fresh
// folder beside the application folder (the installation's own file system), or in the system's
// temporary folder when that one cannot be written; the folder goes when the object goes. While
// the object lives the folder is locked, as an installation's work folder is: a program started
// meanwhile clears only the leftovers of runs that ended.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "groups/updater/download/locked_work_folder.hpp"

namespace kestrune::updater {

// The name every staging folder starts with; what an interrupted run leaves behind carries it.
inline constexpr std::string_view kStagingFolderPrefix = ".kestrune-update-download-";

class StagedArchive {
 public:
  // A fresh, empty archive file; the system's text when no folder for it can be made.
  static std::expected<std::unique_ptr<StagedArchive>, std::string> create(
      const std::optional<std::filesystem::path>& applicationFolder);
  ~StagedArchive();
  StagedArchive(const StagedArchive&) = delete;
  StagedArchive& operator=(const StagedArchive&) = delete;

  // Appends the bytes; the system's text when they cannot all be written (a full disk).
  std::expected<void, std::string> append(std::span<const std::uint8_t> bytes);
  // Ends the writing; the file is then read by its path.
  std::expected<void, std::string> close();

  const std::filesystem::path& file() const { return m_file; }
  std::uint64_t size() const { return m_size; }

 private:
  StagedArchive(LockedWorkFolder folder, std::filesystem::path file, int fd)
      : m_folder(std::move(folder)), m_file(std::move(file)), m_fd(fd) {}

  LockedWorkFolder m_folder;  // locked, so that another start's clean-up leaves it alone
  std::filesystem::path m_file;
  int m_fd = -1;
  std::uint64_t m_size = 0;
};

}  // namespace kestrune::updater
