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

namespace {

// "." steps and doubled separators dropped, each ".." taking the step before it away (at the
// root it stays there). The result is what is opened, so a ".." never passes through a link.
std::filesystem::path lexically_resolved(const std::filesystem::path& path) {
  std::filesystem::path resolved;
  for (const auto& step : path) {
    if (step == "." || step.empty()) continue;
    if (step == "..") {
      if (resolved.has_relative_path()) resolved = resolved.parent_path();
      continue;
    }
    resolved /= step;
  }
  return resolved;
}

}  // namespace

std::expected<std::filesystem::path, std::string> resolve_store_path(
    const std::filesystem::path& requested, const std::filesystem::path& dataFolder) {
  const std::filesystem::path folder = lexically_resolved(dataFolder);
  const std::filesystem::path resolved =
      lexically_resolved(requested.is_absolute() ? requested : dataFolder / requested);
  // Inside means below the folder, step by step; the folder itself is not a store's file.
  auto step = resolved.begin();
  bool inside = true;
  for (auto want = folder.begin(); want != folder.end(); ++want, ++step) {
    if (step == resolved.end() || *step != *want) {
      inside = false;
      break;
    }
  }
  if (!inside || step == resolved.end()) {
    return std::unexpected("the store path \"" + requested.native() +
                           "\" is outside the application's data folder " + folder.native());
  }
  return resolved;
}

}  // namespace kestrune::store
