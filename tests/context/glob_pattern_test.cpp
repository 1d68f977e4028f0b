/*
 * Drives the glob matcher through two tables and one timing case. Each row of the match table
 * compiles its pattern with glob_pattern_new, which must succeed, then checks matches() against
 * the whole label and checks that text() hands back the pattern as written. The long-label case
 * checks that many stars on a 5000-byte label still finish quickly. The error table checks that
 * each malformed pattern fails with the byte offset and the message of its fault.
 */
#include "context/glob_pattern.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace kestrune {
namespace {

// One row of the match table: a pattern, a label, and whether the pattern must cover the entire
// label.
struct MatchCase {
  std::string_view pattern;
  std::string_view label;
  bool matches;
};

TEST(GlobPattern, MatchesWholeLabelsCaseSensitively) {
  const MatchCase cases[] = {
      // A plain label matches itself and nothing near it.
      {"main", "main", true},
      {"main", "Main", false},
      {"main", "MAIN", false},
      {"main", "main2", false},
      {"main", "mai", false},
      {"main", " main", false},
      {"main", "", false},
      {"", "", true},
      {"", "x", false},
      // Stars and question marks; "/" and a leading "." are nothing special.
      {"*", "", true},
      {"*", ".hidden", true},
      {"*", "a/b/c", true},
      {".*", ".x", true},
      {".*", "x", false},
      {"main-*", "main-2", true},
      {"main-*", "main", false},
      {"*-main", "a/b-main", true},
      {"?", "", false},
      {"?", "/", true},
      {"?ain", "main", true},
      {"a*b*c", "abcbc", true},
      {"a*b", "ab/ba", false},
      {"**", "anything", true},
      // Sets, ranges and their complements.
      {"[a-c]x", "bx", true},
      {"[a-c]x", "dx", false},
      {"[!a-c]x", "bx", false},
      {"[^a-c]x", "dx", true},
      {"[]]", "]", true},
      {"[a-]", "-", true},
      {"[-a]", "-", true},
      {"[\\]]", "]", true},
      {"win[0-9][0-9]", "win42", true},
      {"win[0-9][0-9]", "win4", false},
      // Escapes make a wildcard literal; braces are ordinary.
      {"\\*", "*", true},
      {"\\*", "a", false},
      {"a\\?", "a?", true},
      {"{a,b}", "{a,b}", true},
      {"{a,b}", "a", false},
      // Bytes, not characters: "é" is two bytes.
      {"??", "\xC3\xA9", true},
      {"?", "\xC3\xA9", false},
  };
  // Every row compiles a fresh pattern, so nothing carries over from one row to the next.
  for (const MatchCase& c : cases) {
    auto pattern = glob_pattern_new(c.pattern);
    ASSERT_TRUE(pattern) << c.pattern;
    EXPECT_EQ(pattern->matches(c.label), c.matches) << '"' << c.pattern << "\" on \"" << c.label << '"';
    EXPECT_EQ(pattern->text(), c.pattern);
  }
}

TEST(GlobPattern, ManyStarsOnALongLabelStayQuick) {
  // A naive backtracking matcher takes exponential time here.
  auto pattern = glob_pattern_new("*a*a*a*a*a*a*a*a*a*a*b");
  ASSERT_TRUE(pattern);
  // Five thousand 'a' bytes and no 'b': every way of spreading the ten starred 'a's fails only at
  // the last byte, so the matcher must give up without trying each split.
  EXPECT_FALSE(pattern->matches(std::string(5000, 'a')));
  EXPECT_TRUE(pattern->matches(std::string(5000, 'a') + "b"));
}

struct ErrorCase {
  std::string_view pattern;
  std::size_t position;
  std::string_view message;
};

TEST(GlobPattern, MalformedPatternsReportWhereAndWhy) {
  // Each position is the byte offset where the faulty construct starts: for "ma[in" it is 2, the
  // unclosed '[', and for "main" plus a trailing backslash it is 4, the lone backslash.
  const ErrorCase cases[] = {
      {"ma[in", 2, "unclosed character set"},
      {"[]", 0, "unclosed character set"},
      {"[!]", 0, "unclosed character set"},
      {"ab[\\", 2, "unclosed character set"},
      {"main\\", 4, "escape at the end of the pattern"},
      {"x[z-a]", 2, "character range is out of order"},
  };
  for (const ErrorCase& c : cases) {
    auto pattern = glob_pattern_new(c.pattern);
    ASSERT_FALSE(pattern) << c.pattern;
    EXPECT_EQ(pattern.error().position, c.position) << c.pattern;
    EXPECT_EQ(pattern.error().message, c.message) << c.pattern;
  }
}

}  // namespace
}  // namespace kestrune
