// Header names, schemes, hosts and setting values change case in ASCII only, so a UTF-8 byte
// is never taken for a letter whatever locale the toolkit set.
#include <gtest/gtest.h>

#include "text/ascii_case.hpp"

namespace {

TEST(AsciiCase, LowersOnlyAsciiLetters) {
  EXPECT_EQ(kestrune::to_lower_ascii("Content-Type: Application/JSON"), "content-type: application/json");
  EXPECT_EQ(kestrune::to_lower_ascii("\xc3\x89T\xc3\xa9 @[`{"), "\xc3\x89t\xc3\xa9 @[`{");
  EXPECT_EQ(kestrune::to_lower_ascii('Z'), 'z');
  EXPECT_EQ(kestrune::to_lower_ascii('\xc9'), '\xc9');
}

TEST(AsciiCase, ComparesIgnoringAsciiCaseAlone) {
  EXPECT_TRUE(kestrune::equal_ignoring_ascii_case("LocalHost", "localhost"));
  EXPECT_TRUE(kestrune::equal_ignoring_ascii_case("", ""));
  EXPECT_FALSE(kestrune::equal_ignoring_ascii_case("localhost", "localhost."));
  EXPECT_FALSE(kestrune::equal_ignoring_ascii_case("\xc3\x89", "\xc3\xa9"));  // É and é differ
  EXPECT_FALSE(kestrune::equal_ignoring_ascii_case("[", "{"));
}

}  // namespace
