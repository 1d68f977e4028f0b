/*
 * Checks PathPattern. parse turns a glob text with $NAME folder variables into a pattern matched
 * against whole paths one component at a time. literal and literal_tree take every character as
 * itself. For bad syntax, parse returns an error. For a variable with no folder, it returns
 * success holding no pattern, so callers test both levels of the result.
 */
#include "groups/fs/path_pattern.hpp"

#include <gtest/gtest.h>

#include <string_view>

namespace kestrune::fs {
namespace {

// ODD's folder contains glob characters, so the cases can show that a variable's folder is matched
// as plain text.
ScopeFolders folders() {
  ScopeFolders folders;
  folders.set("HOME", "/home/ann");
  folders.set("APPDATA", "/home/ann/.local/share/com.quorvane.kestrune");
  folders.set("ODD", "/srv/[x]*");
  return folders;
}

struct MatchCase {
  std::string_view pattern;
  std::string_view path;
  bool matches;
};

TEST(PathPattern, MatchesComponentByComponent) {
  const MatchCase cases[] = {
      {"/tmp/a.csv", "/tmp/a.csv", true},
      {"/tmp/a.csv", "/tmp//a.csv/", true},
      {"/tmp/a.csv", "tmp/a.csv", false},
      {"/tmp/*", "/tmp/a.csv", true},
      {"/tmp/*", "/tmp", false},
      {"/tmp/*", "/tmp/sub/a.csv", false},  // one level only
      {"/tmp/*.csv", "/tmp/a.txt", false},
      {"/tmp/?.csv", "/tmp/a.csv", true},
      {"/tmp/?.csv", "/tmp/ab.csv", false},
      {"/tmp/[a-c].csv", "/tmp/b.csv", true},
      {"/tmp/[!a-c].csv", "/tmp/b.csv", false},
      {"/tmp/**", "/tmp", true},
      {"/tmp/**", "/tmp/x/y/z.csv", true},
      {"/tmp/**/z.csv", "/tmp/z.csv", true},
      {"/tmp/**/z.csv", "/tmp/x/y/z.csv", true},
      {"/tmp/**/z.csv", "/tmp/x/y/z.csvx", false},
      {"/tmp/\\*", "/tmp/*", true},
      {"/tmp/\\*", "/tmp/a", false},
      // Hidden names need a literal leading dot, also under "**".
      {"/tmp/*", "/tmp/.secret", false},
      {"/tmp/.*", "/tmp/.secret", true},
      {"/tmp/**", "/tmp/.git/config", false},
      {"/tmp/**", "/tmp/a/.b", false},
      {"/tmp/.git/*", "/tmp/.git/config", true},
      // Folder variables stand for their folder, taken literally.
      {"$HOME/*", "/home/ann/notes.txt", true},
      {"$HOME/*", "/home/bob/notes.txt", false},
      {"$HOME", "/home/ann", true},
      {"$APPDATA/**", "/home/ann/.local/share/com.quorvane.kestrune/inventory.json", true},
      {"$ODD/a", "/srv/[x]*/a", true},
      {"$ODD/a", "/srv/x/a", false},
  };
  for (const auto& c : cases) {
    auto pattern = PathPattern::parse(c.pattern, folders());
    // The outer check catches a parse error and the inner one a pattern that is absent.
    ASSERT_TRUE(pattern && *pattern) << c.pattern;
    EXPECT_EQ((*pattern)->matches(c.path), c.matches) << c.pattern << " against " << c.path;
  }
}

// With requireLiteralLeadingDot off, "**" also crosses hidden components such as .git.
TEST(PathPattern, HiddenNamesMatchWildcardsWhenTheOptionIsOff) {
  auto pattern = PathPattern::parse("/tmp/**", folders(), PatternOptions{.requireLiteralLeadingDot = false});
  ASSERT_TRUE(pattern && *pattern);
  EXPECT_TRUE((*pattern)->matches("/tmp/.git/config"));
}

// An unknown variable parses to an empty result. An unclosed set, a trailing backslash and the
// reversed range z-a are parse errors.
TEST(PathPattern, AVariableWithoutAFolderMatchesNothingAndBadSyntaxIsAnError) {
  auto unknown = PathPattern::parse("$DESKTOP/*", folders());
  ASSERT_TRUE(unknown);
  EXPECT_FALSE(*unknown);

  auto unclosed = PathPattern::parse("/tmp/[ab", folders());
  ASSERT_FALSE(unclosed);
  EXPECT_EQ(unclosed.error(), "the file scope pattern \"/tmp/[ab\" has an unclosed character set");
  EXPECT_FALSE(PathPattern::parse("/tmp/a\\", folders()));
  EXPECT_FALSE(PathPattern::parse("/tmp/[z-a]", folders()));
}

// A literal pattern matches only the identical text. A literal tree matches its root and
// everything beneath, hidden names included, but not a sibling whose name merely begins with the
// same text.
TEST(PathPattern, LiteralPatternsTakeGlobCharactersAsThemselves) {
  const auto literal = PathPattern::literal("/tmp/[ab]*?.csv");
  EXPECT_TRUE(literal.matches("/tmp/[ab]*?.csv"));
  EXPECT_FALSE(literal.matches("/tmp/a.csv"));
  EXPECT_FALSE(literal.matches("/tmp/[ab]x?.csv"));

  // A dropped folder: itself and everything beneath it, hidden entries included.
  const auto tree = PathPattern::literal_tree("/data/[drop]");
  EXPECT_TRUE(tree.matches("/data/[drop]"));
  EXPECT_TRUE(tree.matches("/data/[drop]/a/.b/c.csv"));
  EXPECT_FALSE(tree.matches("/data/d"));
  EXPECT_FALSE(tree.matches("/data/[drop]x/c.csv"));
}

}  // namespace
}  // namespace kestrune::fs
