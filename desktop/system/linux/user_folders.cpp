// The XDG base-directory rules, the home folder from HOME or the account entry, and TMPDIR.
#include "system/user_folders.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace kestrune::system {

const std::string_view kNoHomeFolder =
    "no home folder was found for the data folder: HOME is not set and the user account names none";

FolderSources process_folder_sources() {
  return {
      [](std::string_view name) -> std::optional<std::string> {
        const char* value = std::getenv(std::string(name).c_str());
        if (value == nullptr) return std::nullopt;
        return std::string(value);
      },
      []() -> std::optional<std::string> {
        long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
        std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
        passwd entry{};
        passwd* found = nullptr;
        if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
            found->pw_dir == nullptr || found->pw_dir[0] == '\0') {
          return std::nullopt;
        }
        return std::string(found->pw_dir);
      },
  };
}

std::expected<std::filesystem::path, std::string> user_data_folder(const FolderSources& sources) {
  // $XDG_DATA_HOME when it holds an absolute path (the convention counts a relative one as not
  // set), else <home>/.local/share, <home> being HOME when set and not empty, else the account
  // entry's home folder.
  if (auto xdg = sources.environment("XDG_DATA_HOME"); xdg && std::filesystem::path(*xdg).is_absolute()) {
    return std::filesystem::path(*xdg);
  }
  std::optional<std::string> home = sources.environment("HOME");
  if (!home || home->empty()) home = sources.accountHome();
  if (!home || home->empty()) return std::unexpected(std::string(kNoHomeFolder));
  return std::filesystem::path(*home) / ".local" / "share";
}

UserFolders user_folders(const EnvironmentLookup& environment) {
  using std::filesystem::path;
  // An empty or relative setting counts as unset, as the XDG rules say.
  auto absolute = [&](std::string_view name) -> std::optional<path> {
    auto value = environment(name);
    if (!value || value->empty() || !path(*value).is_absolute()) return std::nullopt;
    return path(*value).lexically_normal();
  };
  UserFolders folders;
  folders.home = absolute("HOME");
  auto base = [&](std::string_view setting, std::string_view underHome) -> std::optional<path> {
    if (auto set = absolute(setting)) return set;
    if (folders.home) return (*folders.home / underHome).lexically_normal();
    return std::nullopt;
  };
  folders.data = base("XDG_DATA_HOME", ".local/share");
  folders.config = base("XDG_CONFIG_HOME", ".config");
  folders.cache = base("XDG_CACHE_HOME", ".cache");
  folders.runtime = absolute("XDG_RUNTIME_DIR");
  folders.temp = absolute("TMPDIR").value_or(path("/tmp"));
  return folders;
}

}  // namespace kestrune::system
