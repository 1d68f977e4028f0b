/*
 * Compiles scope pattern texts into lists of component parts and matches paths against them.
 * Patterns and paths are both cut by split, so they agree on which components count. parse turns a
 * leading folder variable into literal parts and compiles each other component with the glob
 * library. matches walks a path's components against the parts, going back over the latest "**",
 * and the options stored in the pattern decide whether wildcards may take hidden names.
 */
#include "groups/fs/path_pattern.hpp"

#include <utility>

namespace kestrune::fs {

namespace {

// Whether the text began with "/", and its kept components as views into the text given to split,
// so that text must outlive the result.
struct SplitPath {
  bool rooted = false;
  std::vector<std::string_view> names;
};

// Components of a path text; empty ones (repeated or trailing separators) and "." are dropped.
SplitPath split(std::string_view text) {
  SplitPath split;
  split.rooted = text.starts_with('/');
  std::size_t at = 0;
  // Running to one past the end takes the last component even without a trailing separator:
  // "/a//b/" gives the names "a" and "b", rooted.
  while (at <= text.size()) {
    std::size_t end = text.find('/', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view name = text.substr(at, end - at);
    if (!name.empty() && name != ".") split.names.push_back(name);
    at = end + 1;
  }
  return split;
}

}  // namespace

std::expected<PathPattern::Part, std::string> PathPattern::parse_part(std::string_view text) {
  auto glob = glob_pattern_new(text);
  if (!glob) {
    const std::string& reason = glob.error().message;
    // Chooses the article for the glob library's reason, so the error reads "has an …" or "has a
    // …".
    const bool vowel = !reason.empty() && std::string_view("aeiou").find(reason.front()) != std::string_view::npos;
    return std::unexpected((vowel ? "an " : "a ") + reason);
  }
  // A component without wildcards is compared byte for byte as literal text, so the leading-dot
  // rule never applies to it.
  if (!glob->has_wildcards()) return Part{PartKind::Literal, glob->literal_text(), std::nullopt, false};
  const bool literalDot = glob->starts_with_literal('.');
  return Part{PartKind::Glob, {}, std::move(*glob), literalDot};
}

std::expected<std::optional<PathPattern>, std::string> PathPattern::parse(std::string_view text,
                                                                          const ScopeFolders& folders,
                                                                          PatternOptions options) {
  PathPattern pattern;
  pattern.m_options = options;
  std::string_view rest = text;
  if (text.starts_with('$')) {
    const std::size_t end = std::min(text.find('/'), text.size());
    auto folder = folders.folder(text.substr(1, end - 1));
    if (!folder) return std::optional<PathPattern>();
    const PathPattern base = literal(*folder);
    pattern.m_rooted = base.m_rooted;
    pattern.m_parts = base.m_parts;
    rest = text.substr(end);
  } else {
    pattern.m_rooted = text.starts_with('/');
  }
  for (std::string_view name : split(rest).names) {
    // Adjacent "**" components collapse into one, since two in a row match the same paths as one.
    if (name == "**") {
      if (pattern.m_parts.empty() || pattern.m_parts.back().kind != PartKind::AnyDepth) {
        pattern.m_parts.push_back(Part{PartKind::AnyDepth, {}, std::nullopt, false});
      }
      continue;
    }
    auto part = parse_part(name);
    if (!part) {
      return std::unexpected("the file scope pattern \"" + std::string(text) + "\" has " + part.error());
    }
    pattern.m_parts.push_back(std::move(*part));
  }
  return std::optional<PathPattern>(std::move(pattern));
}

PathPattern PathPattern::literal(const std::filesystem::path& path) {
  PathPattern pattern;
  const SplitPath split_path = split(path.native());
  pattern.m_rooted = split_path.rooted;
  for (std::string_view name : split_path.names) {
    pattern.m_parts.push_back(Part{PartKind::Literal, std::string(name), std::nullopt, false});
  }
  return pattern;
}

PathPattern PathPattern::literal_tree(const std::filesystem::path& path) {
  PathPattern pattern = literal(path);
  // Whatever the user handed over, hidden entries beneath it included.
  pattern.m_options.requireLiteralLeadingDot = false;
  // The trailing "**" also matches zero components, so the path itself is covered.
  pattern.m_parts.push_back(Part{PartKind::AnyDepth, {}, std::nullopt, false});
  return pattern;
}

bool PathPattern::part_matches(const Part& part, std::string_view name) const {
  if (part.kind == PartKind::Literal) return part.text == name;
  // With the rule on, ".*" takes ".cache" but "*" does not.
  if (m_options.requireLiteralLeadingDot && name.starts_with('.') && !part.literalDot) return false;
  return part.glob->matches(name);
}

bool PathPattern::matches(const std::filesystem::path& path) const {
  const SplitPath split_path = split(path.native());
  if (split_path.rooted != m_rooted) return false;
  const auto& names = split_path.names;
  // The same walk one level up: "**" is the star, components are the bytes.
  std::size_t p = 0;
  std::size_t n = 0;
  std::size_t star = std::string_view::npos;
  std::size_t starAt = 0;
  while (n < names.size()) {
    if (p < m_parts.size()) {
      if (m_parts[p].kind == PartKind::AnyDepth) {
        star = p++;
        starAt = n;
        continue;
      }
      if (part_matches(m_parts[p], names[n])) {
        ++p;
        ++n;
        continue;
      }
    }
    if (star == std::string_view::npos) return false;
    // A hidden name that a "**" would have to take fails the whole match at once.
    if (m_options.requireLiteralLeadingDot && names[starAt].starts_with('.')) return false;
    p = star + 1;
    n = ++starAt;
  }
  while (p < m_parts.size() && m_parts[p].kind == PartKind::AnyDepth) ++p;
  return p == m_parts.size();
}

}  // namespace kestrune::fs
