#pragma once
// The folders that the file scope's variables ("$HOME", "$APPDATA", …) stand for on this system.
// A variable with no folder here stands for nothing: a pattern that begins with it matches no
// path, which keeps a refusal pattern as safe as an allowing one (no path lies in a folder that
// does not exist).
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "system/user_folders.hpp"

namespace kestrune::fs {

class ScopeFolders {
 public:
  // `variable` without its "$".
  void set(std::string variable, std::filesystem::path folder);
  std::optional<std::filesystem::path> folder(std::string_view variable) const;

 private:
  std::map<std::string, std::filesystem::path, std::less<>> m_folders;
};

// Reads an environment variable; none when it is not set.
using EnvironmentLookup = system::EnvironmentLookup;

// The user's folders (system/user_folders.hpp), the application's own folders under them (named
// by its identifier), the temporary folder and the program's folder. The user folders
// (desktop, documents, …) have no fixed place here and are left out.
ScopeFolders scope_folders_from(const EnvironmentLookup& environment, std::string_view identifier,
                                const std::filesystem::path& executable);

}  // namespace kestrune::fs
