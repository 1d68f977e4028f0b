#pragma once
#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

namespace kestrune {

struct GlobPatternError {
  std::size_t position = 0;
  std::string message;
};

// A compiled glob pattern with its source text. Matching is whole-label and case-sensitive;
// "/" and a leading "." are ordinary characters.
class GlobPattern {
 public:
  const std::string& text() const { return m_text; }
  bool matches(std::string_view label) const;

 private:
  friend std::expected<GlobPattern, GlobPatternError> glob_pattern_new(std::string_view text);
  std::string m_text;
  // compiled form: the implementation's own
};

std::expected<GlobPattern, GlobPatternError> glob_pattern_new(std::string_view text);

}  // namespace kestrune
