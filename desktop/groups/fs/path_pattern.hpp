#pragma once
// A pattern of the file scope, matched against absolute paths one component at a time:
//   "*"   any run of bytes within one component (also empty)
//   "?"   any one byte within a component
//   "[…]" one byte of a set with ranges ("a-z"); "[!…]" or "[^…]" its complement
//   "**"  as a whole component: any number of components, none included
//   "\"   makes the next byte literal
// A pattern may begin with a folder variable ("$HOME/*"); the folder it stands for is taken
// literally. With `requireLiteralLeadingDot`, a name that begins with "." is matched only by a
// pattern component that begins with a literal ".", so "*" and "**" pass over hidden entries.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "context/glob_pattern.hpp"
#include "groups/fs/scope_folders.hpp"

namespace kestrune::fs {

struct PatternOptions {
  bool requireLiteralLeadingDot = true;
};

class PathPattern {
 public:
  // The compiled pattern; none when it begins with a folder variable that stands for no folder
  // here (such a pattern could match nothing). The error names the pattern and the fault.
  static std::expected<std::optional<PathPattern>, std::string> parse(std::string_view text,
                                                                      const ScopeFolders& folders,
                                                                      PatternOptions options = {});
  // A pattern that matches exactly this path: every byte, glob characters included, as itself.
  static PathPattern literal(const std::filesystem::path& path);
  // This path and everything beneath it.
  static PathPattern literal_tree(const std::filesystem::path& path);

  // `path` should be absolute and normal (no "." or ".." components); repeated separators and
  // a trailing one are ignored.
  bool matches(const std::filesystem::path& path) const;

 private:
  enum class PartKind { Literal, Glob, AnyDepth };
  struct Part {
    PartKind kind = PartKind::Literal;
    std::string text;                  // Literal: the component itself
    std::optional<GlobPattern> glob;   // Glob: the compiled component
    bool literalDot = false;           // Glob: begins with a literal "."
  };

  static std::expected<Part, std::string> parse_part(std::string_view text);
  bool part_matches(const Part& part, std::string_view name) const;

  bool m_rooted = false;
  std::vector<Part> m_parts;
  PatternOptions m_options;
};

}  // namespace kestrune::fs
