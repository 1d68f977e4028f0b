/*
 * Compiles allow and deny scope values into path patterns and answers whether a path is permitted.
 * A refusal by either the group scope or the command scope outweighs every allowance.
 */
#include "groups/fs/file_scope.hpp"

#include <algorithm>

namespace kestrune::fs {

// Allow entries are compiled first. An error there returns before any deny entry is read, but the
// allow patterns already added are kept.
std::expected<void, std::string> FileScope::add(const std::vector<nlohmann::json>& allow,
                                                const std::vector<nlohmann::json>& deny,
                                                const ScopeFolders& folders) {
  auto add_each = [&](const std::vector<nlohmann::json>& values,
                      std::vector<PathPattern>& into) -> std::expected<void, std::string> {
    for (const nlohmann::json& value : values) {
      const auto path = value.is_object() ? value.find("path") : value.end();
      if (!value.is_object() || path == value.end() || !path->is_string()) {
        return std::unexpected("a file scope entry must be an object with a text \"path\", not " +
                               value.dump());
      }
      auto pattern = PathPattern::parse(path->get<std::string>(), folders, m_options);
      if (!pattern) return std::unexpected(pattern.error());
      // An empty result means the pattern's folder variable stands for no folder here, and the
      // entry is skipped without an error.
      if (*pattern) into.push_back(std::move(**pattern));
    }
    return {};
  };
  if (auto added = add_each(allow, m_allowed); !added) return added;
  return add_each(deny, m_denied);
}

bool FileScope::allows(const std::filesystem::path& path) const {
  return std::ranges::any_of(m_allowed, [&](const PathPattern& pattern) { return pattern.matches(path); });
}

bool FileScope::denies(const std::filesystem::path& path) const {
  return std::ranges::any_of(m_denied, [&](const PathPattern& pattern) { return pattern.matches(path); });
}

bool scope_permits(const std::filesystem::path& path, const FileScope& groupScope,
                   const FileScope& commandScope, bool handedOverByUser) {
  // Refusals are checked first, so a denied path stays refused even when the user handed it over.
  if (groupScope.denies(path) || commandScope.denies(path)) return false;
  return handedOverByUser || groupScope.allows(path) || commandScope.allows(path);
}

}  // namespace kestrune::fs
