// The one UTF-8 check behind file paths, key files, dialog answers and the page's own bytes.
#include <gtest/gtest.h>

#include <string_view>

#include "text/utf8.hpp"

using namespace std::literals;

namespace {

TEST(Utf8, AcceptsWellFormedTextAndRefusesEveryIllFormedKind) {
  const struct {
    std::string_view text;
    bool valid;
  } cases[] = {
      {""sv, true},
      {"plain \0 text"sv, true},
      {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"sv, true},
      {"\xed\x9f\xbf \xee\x80\x80"sv, true},  // U+D7FF and U+E000, either side of the surrogates
      {"\xf4\x8f\xbf\xbf"sv, true},           // U+10FFFF, the last code point
      {"\xc0\xaf"sv, false},                  // overlong "/"
      {"\xe0\x80\xaf"sv, false},              // overlong in three bytes
      {"\xf0\x80\x80\xaf"sv, false},          // overlong in four bytes
      {"\xed\xa0\x80"sv, false},              // a surrogate
      {"\xf4\x90\x80\x80"sv, false},          // past U+10FFFF
      {"\xf5\x80\x80\x80"sv, false},          // a lead byte no character has
      {"\x80"sv, false},                      // a continuation byte alone
      {"\xe2\x82"sv, false},                  // cut short at the end
      {"\xe2\x82" "A"sv, false},              // cut short in the middle
      {"\xff"sv, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(kestrune::is_utf8(c.text), c.valid) << testing::PrintToString(std::string(c.text));
  }
}

// A lossy reader replaces the longest start of a broken character as one U+FFFD and goes on
// after it, so the byte that broke it off is read again on its own.
TEST(Utf8, ABrokenSequenceEndsWhereItStopsFitting) {
  const struct {
    std::string_view bytes;
    kestrune::Utf8Sequence first;
  } cases[] = {
      {"A"sv, {1, true}},
      {"\xe2\x82\xac"sv, {3, true}},
      {"\xe2\x82" "A"sv, {2, false}},
      {"\xf0\x9f\x98"sv, {3, false}},  // the bytes run out
      {"\xed\xa0\x80"sv, {1, false}},  // the second byte already leaves the range
      {"\xc1\xbf"sv, {1, false}},
  };
  for (const auto& c : cases) {
    const auto sequence = kestrune::utf8_sequence_at(
        std::span(reinterpret_cast<const std::uint8_t*>(c.bytes.data()), c.bytes.size()), 0);
    EXPECT_EQ(sequence.length, c.first.length) << testing::PrintToString(std::string(c.bytes));
    EXPECT_EQ(sequence.complete, c.first.complete) << testing::PrintToString(std::string(c.bytes));
  }
}

}  // namespace
