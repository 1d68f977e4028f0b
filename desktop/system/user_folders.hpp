#pragma once
// Where this system keeps a user's files: the home folder, the folders for applications' data,
// settings, caches and run-time files, and the temporary folder. The rules read the process's
// environment and the user's account through the sources handed in, so that they are pure
// functions a test can feed.
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace kestrune::system {

// Reads an environment variable; none when it is not set.
using EnvironmentLookup = std::function<std::optional<std::string>(std::string_view name)>;

struct FolderSources {
  EnvironmentLookup environment;
  // The home folder the user's account entry names; none when it names none.
  std::function<std::optional<std::string>()> accountHome;
};

// The sources of this process: its environment and its user's account entry.
FolderSources process_folder_sources();

// The folder where applications keep the user's data files (each in a folder of its own below
// it); an error with `kNoHomeFolder` when no home folder can be found. A relative home setting
// gives a relative folder (the caller anchors it).
std::expected<std::filesystem::path, std::string> user_data_folder(const FolderSources& sources);

extern const std::string_view kNoHomeFolder;

// The user's folders as the file scope names them. Only settings that hold an absolute path
// count, normalised; a folder without one is left out.
struct UserFolders {
  std::optional<std::filesystem::path> home;
  std::optional<std::filesystem::path> data;
  std::optional<std::filesystem::path> config;
  std::optional<std::filesystem::path> cache;
  std::optional<std::filesystem::path> runtime;
  std::filesystem::path temp;
};
UserFolders user_folders(const EnvironmentLookup& environment);

}  // namespace kestrune::system
