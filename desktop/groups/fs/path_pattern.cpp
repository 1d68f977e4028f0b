#include "groups/fs/path_pattern.hpp"

#include <utility>

namespace kestrune::fs {

namespace {

struct SplitPath {
  bool rooted = false;
  std::vector<std::string_view> names;
};

// Components of a path text; empty ones (repeated or trailing separators) and "." are dropped.
SplitPath split(std::string_view text) {
  SplitPath split;
  split.rooted = text.starts_with('/');
  std::size_t at = 0;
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
  Part part;
  bool wild = false;
  std::size_t i = 0;
  auto literal = [&](unsigned char byte) { part.tokens.push_back(Token{TokenKind::Literal, byte, {}}); };
  while (i < text.size()) {
    const char c = text[i];
    if (c == '*') {
      wild = true;
      if (part.tokens.empty() || part.tokens.back().kind != TokenKind::AnyRun) {
        part.tokens.push_back(Token{TokenKind::AnyRun, 0, {}});
      }
      ++i;
    } else if (c == '?') {
      wild = true;
      part.tokens.push_back(Token{TokenKind::AnyByte, 0, {}});
      ++i;
    } else if (c == '\\') {
      if (i + 1 >= text.size()) return std::unexpected(std::string("an escape at the end of a component"));
      literal(static_cast<unsigned char>(text[i + 1]));
      i += 2;
    } else if (c == '[') {
      wild = true;
      Token set{TokenKind::Set, 0, {}};
      ++i;
      bool negated = false;
      if (i < text.size() && (text[i] == '!' || text[i] == '^')) {
        negated = true;
        ++i;
      }
      bool first = true;
      bool closed = false;
      auto member = [&]() -> std::optional<unsigned char> {
        if (text[i] == '\\') {
          if (++i >= text.size()) return std::nullopt;
        }
        return static_cast<unsigned char>(text[i++]);
      };
      while (i < text.size()) {
        if (text[i] == ']' && !first) {
          closed = true;
          ++i;
          break;
        }
        first = false;
        auto low = member();
        if (!low) break;
        if (i + 1 < text.size() && text[i] == '-' && text[i + 1] != ']') {
          ++i;
          auto high = member();
          if (!high) break;
          if (*high < *low) return std::unexpected(std::string("a character range out of order"));
          for (unsigned b = *low; b <= *high; ++b) set.members.set(b);
        } else {
          set.members.set(*low);
        }
      }
      if (!closed) return std::unexpected(std::string("an unclosed character set"));
      if (negated) set.members.flip();
      part.tokens.push_back(std::move(set));
    } else {
      literal(static_cast<unsigned char>(c));
      ++i;
    }
  }
  if (!wild) {
    part.kind = PartKind::Literal;
    for (const Token& token : part.tokens) part.text += static_cast<char>(token.byte);
    part.tokens.clear();
    return part;
  }
  part.kind = PartKind::Glob;
  part.literalDot = part.tokens.front().kind == TokenKind::Literal && part.tokens.front().byte == '.';
  return part;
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
    if (name == "**") {
      if (pattern.m_parts.empty() || pattern.m_parts.back().kind != PartKind::AnyDepth) {
        pattern.m_parts.push_back(Part{PartKind::AnyDepth, {}, {}, false});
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
    pattern.m_parts.push_back(Part{PartKind::Literal, std::string(name), {}, false});
  }
  return pattern;
}

PathPattern PathPattern::literal_tree(const std::filesystem::path& path) {
  PathPattern pattern = literal(path);
  // Whatever the user handed over, hidden entries beneath it included.
  pattern.m_options.requireLiteralLeadingDot = false;
  pattern.m_parts.push_back(Part{PartKind::AnyDepth, {}, {}, false});
  return pattern;
}

bool PathPattern::part_matches(const Part& part, std::string_view name) const {
  if (part.kind == PartKind::Literal) return part.text == name;
  if (m_options.requireLiteralLeadingDot && name.starts_with('.') && !part.literalDot) return false;
  // Greedy walk in which, on a mismatch, the most recent star takes one more byte; only the
  // last star ever needs another try.
  std::size_t t = 0;
  std::size_t s = 0;
  std::size_t star = std::string_view::npos;
  std::size_t starAt = 0;
  const auto& tokens = part.tokens;
  while (s < name.size()) {
    const auto c = static_cast<unsigned char>(name[s]);
    if (t < tokens.size()) {
      const Token& token = tokens[t];
      if (token.kind == TokenKind::AnyRun) {
        star = t++;
        starAt = s;
        continue;
      }
      const bool hit = token.kind == TokenKind::AnyByte ||
                       (token.kind == TokenKind::Literal && token.byte == c) ||
                       (token.kind == TokenKind::Set && token.members.test(c));
      if (hit) {
        ++t;
        ++s;
        continue;
      }
    }
    if (star == std::string_view::npos) return false;
    t = star + 1;
    s = ++starAt;
  }
  while (t < tokens.size() && tokens[t].kind == TokenKind::AnyRun) ++t;
  return t == tokens.size();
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
    if (m_options.requireLiteralLeadingDot && names[starAt].starts_with('.')) return false;
    p = star + 1;
    n = ++starAt;
  }
  while (p < m_parts.size() && m_parts[p].kind == PartKind::AnyDepth) ++p;
  return p == m_parts.size();
}

}  // namespace kestrune::fs
