// The fast reader must give exactly what the JSON library's own parser gives, number kinds
// included (the store writes integers back digit for digit), or step aside.
#include "shell/page_json_reader.hpp"

#include <gtest/gtest.h>

#include "shell/call_wire.hpp"

namespace wickmere {
namespace {

TEST(PageJsonReader, AgreesWithTheLibrarysParserValueAndKind) {
  const char* texts[] = {
      "0", "-1", "18446744073709551615", "9223372036854775807", "-9223372036854775808", "0.1", "19.99",
      "1e21", "-0.0", "1.5e-7", "true", "null", R"("caf\u00e9 \ud83d\ude00 \/ \u0001")",
      R"({"b":1,"a":[1,2.5,"x",{"c":null}],"b":2})",  // a key given twice keeps its last value
      R"({"items":[{"id":"i1","cost":3.0,"askPrice":12}],"nextNumber":2})",
  };
  for (std::string_view text : texts) {
    auto fast = read_json_fast(text);
    ASSERT_TRUE(fast.has_value()) << text;
    const Json expected = Json::parse(text);
    EXPECT_EQ(*fast, expected) << text;
    EXPECT_EQ(fast->dump(), expected.dump()) << text;
    EXPECT_EQ(fast->type(), expected.type()) << text;
  }
}

TEST(PageJsonReader, StepsAsideForWhatItDoesNotTakeAndTheVerdictStands) {
  // Past 64 bits the library keeps the number as a double; the fast reader leaves it to it.
  EXPECT_EQ(parse_page_json("18446744073709551616").value(), Json::parse("18446744073709551616"));
  for (std::string_view broken : {"{oops", "", "[1,]", R"("\ud800")", "\"\xff\"", "01"}) {
    EXPECT_FALSE(read_json_fast(broken).has_value()) << broken;
    auto parsed = parse_page_json(broken);
    ASSERT_FALSE(parsed.has_value()) << broken;
    EXPECT_EQ(parsed.error(), "the call's body is not valid JSON") << broken;
  }
}

// Regression: every worker kept its parser's buffers at the size of the largest body it had
// ever read, so a burst of large calls stayed resident several times over after they ended.
TEST(PageJsonReader, GivesBackTheBuffersOfALargeTextAndKeepsThoseOfSmallOnes) {
  std::string large = "[";
  while (large.size() < 3 * kKeptParserCapacity) large += "\"abcdefghijklmnopqrstuvwxyz\",1234567,";
  large += "0]";
  ASSERT_TRUE(read_json_fast(large).has_value());
  EXPECT_LE(fast_reader_kept_capacity(), kKeptParserCapacity);

  ASSERT_TRUE(read_json_fast(R"({"items":[1,2,3]})").has_value());
  EXPECT_GT(fast_reader_kept_capacity(), 0u);
}

}  // namespace
}  // namespace wickmere
