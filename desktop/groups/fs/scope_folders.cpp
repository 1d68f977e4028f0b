#include "groups/fs/scope_folders.hpp"

#include <utility>

namespace kestrune::fs {

void ScopeFolders::set(std::string variable, std::filesystem::path folder) {
  m_folders.insert_or_assign(std::move(variable), std::move(folder));
}

std::optional<std::filesystem::path> ScopeFolders::folder(std::string_view variable) const {
  auto found = m_folders.find(variable);
  if (found == m_folders.end()) return std::nullopt;
  return found->second;
}

ScopeFolders scope_folders_from(const EnvironmentLookup& environment, std::string_view identifier,
                                const std::filesystem::path& executable) {
  using std::filesystem::path;
  // An empty or relative setting counts as unset, as the XDG rules say.
  auto absolute = [&](std::string_view name) -> std::optional<path> {
    auto value = environment(name);
    if (!value || value->empty() || !path(*value).is_absolute()) return std::nullopt;
    return path(*value).lexically_normal();
  };

  ScopeFolders folders;
  const auto home = absolute("HOME");
  auto base = [&](std::string_view setting, std::string_view underHome) -> std::optional<path> {
    if (auto set = absolute(setting)) return set;
    if (home) return (*home / underHome).lexically_normal();
    return std::nullopt;
  };
  const auto data = base("XDG_DATA_HOME", ".local/share");
  const auto config = base("XDG_CONFIG_HOME", ".config");
  const auto cache = base("XDG_CACHE_HOME", ".cache");

  if (home) folders.set("HOME", *home);
  folders.set("TEMP", absolute("TMPDIR").value_or(path("/tmp")));
  if (auto runtime = absolute("XDG_RUNTIME_DIR")) folders.set("RUNTIME", *runtime);
  if (data) {
    folders.set("DATA", *data);
    folders.set("LOCALDATA", *data);
    folders.set("APPDATA", *data / identifier);
    folders.set("APPLOCALDATA", *data / identifier);
    folders.set("APPLOG", *data / identifier / "logs");
  }
  if (config) {
    folders.set("CONFIG", *config);
    folders.set("APPCONFIG", *config / identifier);
  }
  if (cache) {
    folders.set("CACHE", *cache);
    folders.set("APPCACHE", *cache / identifier);
  }
  if (executable.has_parent_path()) folders.set("EXE", executable.parent_path());
  return folders;
}

}  // namespace kestrune::fs
