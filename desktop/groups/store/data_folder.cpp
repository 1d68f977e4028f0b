#include "groups/store/data_folder.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace kestrune::store {

DataFolderSources process_data_folder_sources() {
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

std::expected<std::filesystem::path, std::string> application_data_folder(const DataFolderSources& sources,
                                                                          std::string_view identifier) {
  std::filesystem::path base;
  // The base-directory convention counts a relative XDG_DATA_HOME as not set.
  if (auto xdg = sources.environment("XDG_DATA_HOME"); xdg && std::filesystem::path(*xdg).is_absolute()) {
    base = *xdg;
  } else {
    std::optional<std::string> home = sources.environment("HOME");
    if (!home || home->empty()) home = sources.accountHome();
    if (!home || home->empty()) return std::unexpected(std::string(kNoHomeFolder));
    base = std::filesystem::path(*home) / ".local" / "share";
  }
  return base / identifier;
}

std::filesystem::path resolve_store_path(const std::filesystem::path& requested,
                                         const std::filesystem::path& dataFolder) {
  const std::filesystem::path joined = requested.is_absolute() ? requested : dataFolder / requested;
  // "." steps and doubled separators go; ".." stays, since "link/.." need not be where the
  // link stands, and dropping it could name another file.
  std::filesystem::path resolved;
  for (const auto& step : joined) {
    if (step == "." || step.empty()) continue;
    resolved /= step;
  }
  return resolved;
}

}  // namespace kestrune::store
