/*
 * Tests Z85 encoding of bytes taken in groups of four, including a length that does not fit. It
 * also checks that invocation keys are `kInvocationKeyLength` Z85 characters, fresh on each call,
 * and that matching them takes exact equality.
 */
#include "shell/z85.hpp"

#include <gtest/gtest.h>

#include <array>
#include <set>

#include "shell/invocation_key.hpp"

namespace wickmere {
namespace {

TEST(Z85, EncodesThePublishedTestVector) {
  const std::array<std::uint8_t, 8> bytes{0x86, 0x4F, 0xD2, 0x6F, 0xB5, 0x59, 0xF7, 0x5B};
  EXPECT_EQ(z85_encode(bytes), "HelloWorld");
}

TEST(Z85, EncodesTheExtremesOfAGroup) {
  EXPECT_EQ(z85_encode(std::array<std::uint8_t, 4>{0, 0, 0, 0}), "00000");
  EXPECT_EQ(z85_encode(std::array<std::uint8_t, 4>{0xFF, 0xFF, 0xFF, 0xFF}), "%nSc0");
}

TEST(Z85, RefusesALengthThatIsNotAMultipleOfFour) {
  // Five bytes leave a group of four incomplete, so no text is produced.
  EXPECT_FALSE(z85_encode(std::array<std::uint8_t, 5>{}).has_value());
}

TEST(InvocationKey, IsTwentyZ85CharactersAndNewAtEveryCall) {
  const std::string alphabet =
      "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";
  std::set<std::string> keys;
  // Fifty keys are made, and each must have the set length and use only Z85 characters. The set
  // must end with 50 entries, so no two keys repeat.
  for (int i = 0; i < 50; ++i) {
    auto key = make_invocation_key();
    ASSERT_TRUE(key.has_value()) << key.error();
    ASSERT_EQ(key->size(), kInvocationKeyLength);
    EXPECT_EQ(key->find_first_not_of(alphabet), std::string::npos) << *key;
    keys.insert(*key);
  }
  EXPECT_EQ(keys.size(), 50u);
}

TEST(InvocationKey, MatchesOnlyTheSameBytes) {
  const std::string key = "HelloWorldHelloWorld";
  EXPECT_TRUE(invocation_key_matches(key, key));
  // Each near miss is shorter, longer, or differs in the case of one character, and all must be
  // refused.
  for (std::string_view other : {"", "HelloWorldHelloWorl", "HelloWorldHelloWorlD", "helloWorldHelloWorld",
                                 "HelloWorldHelloWorld ", "HelloWorld\0elloWorld"}) {
    EXPECT_FALSE(invocation_key_matches(key, other)) << other;
  }
}

}  // namespace
}  // namespace wickmere
