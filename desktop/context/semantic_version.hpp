#pragma once
// A semantic version (major.minor.patch[-pre][+build]): parsed, ordered and printed.
// The updater compares versions with it, so ordering follows the usual precedence rules,
// with build metadata as the last tie-break.
#include <compare>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace kestrune {

struct SemanticVersion {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::string preRelease;  // without the leading "-"; empty when absent
  std::string build;       // without the leading "+"; empty when absent

  static std::expected<SemanticVersion, std::string> parse(std::string_view text);
  std::string to_string() const;

  friend std::strong_ordering operator<=>(const SemanticVersion& a, const SemanticVersion& b);
  friend bool operator==(const SemanticVersion& a, const SemanticVersion& b);
};

// The same version but for build metadata, which gives a version no precedence: a release
// offered as "1.0.2+1" is the release "1.0.2". A pre-release is another version.
bool same_precedence(const SemanticVersion& a, const SemanticVersion& b);

}  // namespace kestrune
