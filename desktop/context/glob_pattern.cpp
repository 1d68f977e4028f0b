#include "context/glob_pattern.hpp"

#include <algorithm>

#include <utility>

namespace kestrune {

namespace {

using Error = GlobPatternError;

// Reads one set member byte at `i`, honouring "\" escapes; `setStart` is where the set began,
// for the error of an escape that runs off the end.
std::expected<unsigned char, Error> set_byte(std::string_view text, std::size_t& i, std::size_t setStart) {
  if (text[i] == '\\') {
    if (i + 1 >= text.size()) {
      return std::unexpected(Error{setStart, "unclosed character set"});
    }
    ++i;
  }
  return static_cast<unsigned char>(text[i++]);
}

}  // namespace

std::expected<GlobPattern, GlobPatternError> glob_pattern_new(std::string_view text) {
  GlobPattern pattern;
  pattern.m_text = std::string(text);
  using Token = GlobPattern::Token;
  using Kind = GlobPattern::TokenKind;

  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '*') {
      // A run of stars means no more than one star.
      if (pattern.m_tokens.empty() || pattern.m_tokens.back().kind != Kind::AnyRun) {
        pattern.m_tokens.push_back(Token{Kind::AnyRun});
      }
      ++i;
    } else if (c == '?') {
      pattern.m_tokens.push_back(Token{Kind::AnyByte});
      ++i;
    } else if (c == '\\') {
      if (i + 1 >= text.size()) {
        return std::unexpected(Error{i, "escape at the end of the pattern"});
      }
      pattern.m_tokens.push_back(Token{Kind::Literal, static_cast<unsigned char>(text[i + 1])});
      i += 2;
    } else if (c == '[') {
      const std::size_t start = i++;
      Token set{Kind::Set};
      bool negated = false;
      if (i < text.size() && (text[i] == '!' || text[i] == '^')) {
        negated = true;
        ++i;
      }
      bool first = true;
      bool closed = false;
      while (i < text.size()) {
        if (text[i] == ']' && !first) {
          closed = true;
          ++i;
          break;
        }
        first = false;
        const std::size_t memberAt = i;
        auto low = set_byte(text, i, start);
        if (!low) return std::unexpected(low.error());
        // "-" between two members makes a range; first or last in the set it is itself.
        if (i + 1 < text.size() && text[i] == '-' && text[i + 1] != ']') {
          ++i;
          auto high = set_byte(text, i, start);
          if (!high) return std::unexpected(high.error());
          if (*high < *low) {
            return std::unexpected(Error{memberAt, "character range is out of order"});
          }
          for (unsigned b = *low; b <= *high; ++b) set.members.set(b);
        } else {
          set.members.set(*low);
        }
      }
      if (!closed) {
        return std::unexpected(Error{start, "unclosed character set"});
      }
      if (negated) set.members.flip();
      pattern.m_tokens.push_back(std::move(set));
    } else {
      pattern.m_tokens.push_back(Token{Kind::Literal, static_cast<unsigned char>(c)});
      ++i;
    }
  }
  return pattern;
}

bool GlobPattern::matches(std::string_view label) const {
  // Greedy walk that, on a mismatch, lets the most recent star swallow one more byte. Only the
  // last star ever needs to be retried, so the cost stays within pattern length times label length.
  std::size_t t = 0;
  std::size_t s = 0;
  std::size_t starToken = std::string_view::npos;
  std::size_t starLabel = 0;
  while (s < label.size()) {
    const auto c = static_cast<unsigned char>(label[s]);
    if (t < m_tokens.size()) {
      const Token& token = m_tokens[t];
      if (token.kind == TokenKind::AnyRun) {
        starToken = t++;
        starLabel = s;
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
    if (starToken == std::string_view::npos) return false;
    t = starToken + 1;
    s = ++starLabel;
  }
  while (t < m_tokens.size() && m_tokens[t].kind == TokenKind::AnyRun) ++t;
  return t == m_tokens.size();
}

bool GlobPattern::has_wildcards() const {
  return std::ranges::any_of(m_tokens, [](const Token& token) { return token.kind != TokenKind::Literal; });
}

std::string GlobPattern::literal_text() const {
  std::string text;
  for (const Token& token : m_tokens) {
    if (token.kind == TokenKind::Literal) text += static_cast<char>(token.byte);
  }
  return text;
}

bool GlobPattern::starts_with_literal(unsigned char byte) const {
  return !m_tokens.empty() && m_tokens.front().kind == TokenKind::Literal && m_tokens.front().byte == byte;
}

}  // namespace kestrune
