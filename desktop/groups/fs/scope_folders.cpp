/*
 * Builds the table of folder variables from the user's folders, the application identifier and the
 * executable's path, and looks folders up by variable name.
 */
#include "groups/fs/scope_folders.hpp"

#include <utility>

#include "system/user_folders.hpp"

namespace kestrune::fs {

void ScopeFolders::set(std::string variable, std::filesystem::path folder) {
  // Setting the same variable again replaces its earlier folder.
  m_folders.insert_or_assign(std::move(variable), std::move(folder));
}

std::optional<std::filesystem::path> ScopeFolders::folder(std::string_view variable) const {
  auto found = m_folders.find(variable);
  if (found == m_folders.end()) return std::nullopt;
  return found->second;
}

ScopeFolders scope_folders_from(const EnvironmentLookup& environment, std::string_view identifier,
                                const std::filesystem::path& executable) {
  const system::UserFolders user = system::user_folders(environment);
  ScopeFolders folders;
  if (user.home) folders.set("HOME", *user.home);
  // TEMP is always set; the other user folders only when they were found.
  folders.set("TEMP", user.temp);
  if (user.runtime) folders.set("RUNTIME", *user.runtime);
  if (const auto& data = user.data) {
    folders.set("DATA", *data);
    folders.set("LOCALDATA", *data);
    // DATA and LOCALDATA name one folder, as do APPDATA and APPLOCALDATA; APPLOG is
    // <data>/<identifier>/logs.
    folders.set("APPDATA", *data / identifier);
    folders.set("APPLOCALDATA", *data / identifier);
    folders.set("APPLOG", *data / identifier / "logs");
  }
  if (const auto& config = user.config) {
    folders.set("CONFIG", *config);
    folders.set("APPCONFIG", *config / identifier);
  }
  if (const auto& cache = user.cache) {
    folders.set("CACHE", *cache);
    folders.set("APPCACHE", *cache / identifier);
  }
  // A bare program name has no parent, and then EXE stays unset.
  if (executable.has_parent_path()) folders.set("EXE", executable.parent_path());
  return folders;
}

}  // namespace kestrune::fs
