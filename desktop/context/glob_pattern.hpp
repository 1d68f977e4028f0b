#pragma once
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace kestrune {

// Where and why a pattern text failed to compile; the position is a byte offset into the text.
struct GlobPatternError {
  std::size_t position = 0;
  std::string message;
};

// A compiled glob pattern with its source text. Matching is whole-label and case-sensitive;
// "/" and a leading "." are ordinary characters, so "*" crosses both.
//
// Syntax: "*" any run of bytes (also empty), "?" any one byte, "[…]" one byte of a set with
// ranges ("a-z"), "[!…]" or "[^…]" its complement, "]" first in a set or "-" first or last as
// itself, and "\" making the next byte literal (inside a set as well). Every other byte,
// braces included, stands for itself.
class GlobPattern {
 public:
  const std::string& text() const { return m_text; }
  bool matches(std::string_view label) const;
  // Whether any byte is a wildcard or a set; when none is, `literal_text` is what it matches.
  bool has_wildcards() const;
  std::string literal_text() const;
  // Whether the first thing to match is this very byte (written plainly or escaped).
  bool starts_with_literal(unsigned char byte) const;

 private:
  friend std::expected<GlobPattern, GlobPatternError> glob_pattern_new(std::string_view text);

  enum class TokenKind : std::uint8_t { Literal, AnyByte, AnyRun, Set };
  struct Token {
    TokenKind kind = TokenKind::Literal;
    unsigned char byte = 0;      // Literal: the byte itself
    std::bitset<256> members{};  // Set: the accepted byte values, complement already applied
  };

  std::string m_text;
  std::vector<Token> m_tokens;
};

std::expected<GlobPattern, GlobPatternError> glob_pattern_new(std::string_view text);

}  // namespace kestrune
