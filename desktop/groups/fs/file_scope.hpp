#pragma once
// The patterns that allow and refuse paths to the file commands, made from scope values as the
// permission list carries them ({"path": "<pattern>"}). Built once and then only read, so it
// needs no lock of its own.
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "groups/fs/path_pattern.hpp"

namespace kestrune::fs {

class FileScope {
 public:
  explicit FileScope(PatternOptions options = {}) : m_options(options) {}

  // Adds the values' patterns; a value of another form or a pattern that does not compile is
  // an error naming it. A pattern whose folder variable stands for no folder here is left out.
  std::expected<void, std::string> add(const std::vector<nlohmann::json>& allow,
                                       const std::vector<nlohmann::json>& deny, const ScopeFolders& folders);

  bool allows(const std::filesystem::path& path) const;
  bool denies(const std::filesystem::path& path) const;

 private:
  PatternOptions m_options;
  std::vector<PathPattern> m_allowed;
  std::vector<PathPattern> m_denied;
};

// The rule of a file command's path (absolute, symbolic links resolved where it exists): no
// scope may refuse it, and one of them, or a path the user handed over, must allow it.
bool scope_permits(const std::filesystem::path& path, const FileScope& groupScope,
                   const FileScope& commandScope, bool handedOverByUser);

}  // namespace kestrune::fs
