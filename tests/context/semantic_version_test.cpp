/*
 * Checks SemanticVersion parsing, printing and ordering with gtest cases. Text is split into
 * major, minor and patch numbers plus pre-release and build strings, and it must print back
 * unchanged. Malformed text must fail with an exact message. Versions must order by precedence.
 * Each test calls SemanticVersion::parse, whose result behaves like std::expected, either directly
 * or through the version helper, which reports a failed parse and carries on with a default value.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "context/semantic_version.hpp"

using kestrune::SemanticVersion;

namespace {

// Records a failed parse as a test failure with its message, then returns a default-constructed
// version so the calling loop keeps checking the remaining cases.
SemanticVersion version(std::string_view text) {
  auto parsed = SemanticVersion::parse(text);
  // error() is read only when the parse failed; on success an empty text is streamed instead.
  EXPECT_TRUE(parsed.has_value()) << text << ": " << (parsed ? "" : parsed.error());
  return parsed.value_or(SemanticVersion{});
}

TEST(SemanticVersion, ParsesEveryPartAndPrintsItBack) {
  // The last case puts the largest std::uint64_t value in both major and patch, the top of what
  // those fields can hold.
  const struct {
    std::string_view text;
    std::uint64_t major, minor, patch;
    std::string_view preRelease, build;
  } cases[] = {
      {"1.0.1", 1, 0, 1, "", ""},
      {"0.0.0", 0, 0, 0, "", ""},
      {"1.2.3-alpha.1+build.5", 1, 2, 3, "alpha.1", "build.5"},
      {"1.0.0-0.3.7", 1, 0, 0, "0.3.7", ""},
      {"1.0.0-x-y-z.--", 1, 0, 0, "x-y-z.--", ""},
      {"1.0.0+001", 1, 0, 0, "", "001"},  // build identifiers may carry leading zeros
      {"1.0.0-rc.1+exp.sha.5114f85", 1, 0, 0, "rc.1", "exp.sha.5114f85"},
      {"18446744073709551615.0.18446744073709551615", 18446744073709551615ULL, 0, 18446744073709551615ULL, "", ""},
  };
  for (const auto& c : cases) {
    const SemanticVersion v = version(c.text);
    EXPECT_EQ(v.major, c.major) << c.text;
    EXPECT_EQ(v.minor, c.minor) << c.text;
    EXPECT_EQ(v.patch, c.patch) << c.text;
    EXPECT_EQ(v.preRelease, c.preRelease) << c.text;
    EXPECT_EQ(v.build, c.build) << c.text;
    // The round trip must reproduce the input byte for byte, so leading zeros kept in build
    // metadata, as in 1.0.0+001, survive printing.
    EXPECT_EQ(v.to_string(), c.text);
  }
}

TEST(SemanticVersion, RefusesMalformedTextWithAnExplanation) {
  // Each message names the part being parsed and says whether input ended or a character was
  // unexpected. The last two cases expect the offending byte in hex rather than as a quoted
  // character.
  const struct {
    std::string_view text;
    std::string_view error;
  } cases[] = {
      {"", "empty string, expected a semantic version"},
      {"1", "unexpected end of input after major version number"},
      {"1.0", "unexpected end of input after minor version number"},
      {"1.0.", "unexpected end of input while parsing patch version number"},
      {"1..0", "unexpected character '.' while parsing minor version number"},
      {"01.0.0", "invalid leading zero in major version number"},
      {"1.00.0", "invalid leading zero in minor version number"},
      {"1.0.00", "invalid leading zero in patch version number"},
      {"18446744073709551616.0.0", "value of major version number exceeds 18446744073709551615"},
      {"1.99999999999999999999999.0", "value of minor version number exceeds 18446744073709551615"},
      {"v1.0.0", "unexpected character 'v' while parsing major version number"},
      {" 1.0.0", "unexpected character ' ' while parsing major version number"},
      {"1.0.0 ", "unexpected character ' ' after patch version number"},
      {"1.0.0.0", "unexpected character '.' after patch version number"},
      {"1.-1.0", "unexpected character '-' while parsing minor version number"},
      {"1.0.0-", "empty identifier segment in pre-release identifier"},
      {"1.0.0-a..b", "empty identifier segment in pre-release identifier"},
      {"1.0.0-01", "invalid leading zero in pre-release identifier"},
      {"1.0.0-a_b", "unexpected character '_' in pre-release identifier"},
      {"1.0.0+", "empty identifier segment in build metadata"},
      {"1.0.0+a.", "empty identifier segment in build metadata"},
      {"1.0.0+a+b", "unexpected character '+' in build metadata"},
      {"1.0.0+\xc3\xa9", "unexpected byte 0xc3 in build metadata"},
      {std::string_view("1.0.0\0", 6), "unexpected byte 0x00 after patch version number"},
  };
  // The final case sets its length to 6 explicitly, so the view keeps the zero byte after 1.0.0
  // instead of stopping at it.
  for (const auto& c : cases) {
    const auto parsed = SemanticVersion::parse(c.text);
    ASSERT_FALSE(parsed.has_value()) << c.text;
    EXPECT_EQ(parsed.error(), c.error) << c.text;
  }
}

// Besides release precedence, the list fixes an order for versions that differ only in build
// metadata: 1.0.0-rc.1 comes before 1.0.0-rc.1+build, and +1 comes before +01 although their
// numbers are equal. So < and == here take build metadata into account.
TEST(SemanticVersion, OrdersByPrecedence) {
  // Each is lower than every one after it.
  const std::vector<std::string_view> ascending{
      "1.0.0-alpha",     "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta",
      "1.0.0-beta.2",    "1.0.0-beta.11", "1.0.0-rc.1",       "1.0.0-rc.1+build",
      "1.0.0",           "1.0.0+0",       "1.0.0+1",          "1.0.0+01",
      "1.0.0+2",         "1.0.0+10",      "1.0.0+a",          "1.0.0+a.0",
      "1.0.1-alpha",     "1.0.1",         "1.1.0",            "2.0.0",
      "10.0.0",
  };
  for (std::size_t i = 0; i < ascending.size(); ++i) {
    const SemanticVersion a = version(ascending[i]);
    // Two separate parses of the same text must compare equal.
    EXPECT_TRUE(a == version(ascending[i]));
    for (std::size_t j = i + 1; j < ascending.size(); ++j) {
      const SemanticVersion b = version(ascending[j]);
      EXPECT_TRUE(a < b) << ascending[i] << " < " << ascending[j];
      EXPECT_TRUE(b > a) << ascending[j] << " > " << ascending[i];
      // Every later entry must differ from this one, even when only build metadata differs.
      EXPECT_FALSE(a == b) << ascending[i] << " == " << ascending[j];
    }
  }
}

// Whether an application folder is the release that was offered: build metadata aside, and
// nothing else aside.
TEST(SemanticVersion, SamePrecedenceSetsOnlyBuildMetadataAside) {
  struct Case {
    std::string_view a, b;
    bool same;
  };
  const Case cases[] = {
      {"1.0.2", "1.0.2+1", true},
      {"1.0.2+7", "1.0.2+1", true},
      {"1.0.2-rc.1+x", "1.0.2-rc.1", true},
      {"1.0.2-rc.1", "1.0.2", false},
      {"1.0.2-rc.1", "1.0.2-rc.2", false},
      {"1.0.2-rc.1", "1.0.2-rc.1.0", false},
      {"1.0.2+1", "1.0.3+1", false},
  };
  // Each pair is checked in both argument orders, so same_precedence must give the same answer
  // either way round.
  for (const auto& c : cases) {
    EXPECT_EQ(same_precedence(version(c.a), version(c.b)), c.same) << c.a << " / " << c.b;
    EXPECT_EQ(same_precedence(version(c.b), version(c.a)), c.same) << c.b << " / " << c.a;
  }
}

// Numeric identifiers compare by value even past 64 bits: the 20-digit identifier is larger than
// the largest std::uint64_t value. 9 before 10 shows the comparison is not by text, and any
// numeric identifier still sorts below the alphanumeric a.
TEST(SemanticVersion, NumericPreReleaseIdentifiersCompareByValueBeyond64Bits) {
  EXPECT_LT(version("1.0.0-18446744073709551615"), version("1.0.0-99999999999999999999"));
  EXPECT_LT(version("1.0.0-9"), version("1.0.0-10"));
  EXPECT_LT(version("1.0.0-99999999999999999999"), version("1.0.0-a"));
}

}  // namespace
