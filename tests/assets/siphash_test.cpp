// SipHash and the perfect-hash index, checked against values from an independent reference
// (siphash_reference.py, itself checked against the published SipHash-2-4 vectors).
#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>
#include <vector>

#include "assets/perfect_hash.hpp"
#include "assets/siphash.hpp"

using namespace std::string_view_literals;
using kestrune::DisplacementPair;

namespace {

// Only c chooses the form in the test below: 1 selects siphash_128<1, 3> and any other value
// selects siphash_128<2, 4>; k0 and k1 are the key halves and h1 and h2 the expected halves of the
// 128-bit result.
struct SipCase {
  int c;
  int d;
  std::uint64_t k0;
  std::uint64_t k1;
  std::string_view message;
  std::uint64_t h1;
  std::uint64_t h2;
};

// The expected index for a key under the given pairs and entry count.
struct IndexCase {
  std::vector<DisplacementPair> pairs;
  std::size_t entryCount;
  std::string_view key;
  std::size_t index;
};

#include "siphash_reference_cases.inc"

// Views the text's bytes without copying; the span is valid only as long as the text's storage.
std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

TEST(SipHash, PublishedVectorOfThe24Form) {
  // Key 00..0f, empty message: a3817f04ba25a8e6 6df67214c7550293 as little-endian halves.
  const auto hash = kestrune::siphash_128<2, 4>(0x0706050403020100ULL, 0x0F0E0D0C0B0A0908ULL, {});
  EXPECT_EQ(hash.h1, 0xe6a825ba047f81a3ULL);
  EXPECT_EQ(hash.h2, 0x930255c71472f66dULL);
}

TEST(SipHash, AgreesWithTheReferenceAcrossLengthsAndKeys) {
  for (const SipCase& sip : kSipCases) {
    SCOPED_TRACE(testing::Message() << sip.c << "-" << sip.d << " over " << sip.message.size() << " bytes");
    const auto hash = sip.c == 1 ? kestrune::siphash_128<1, 3>(sip.k0, sip.k1, bytes_of(sip.message))
                                 : kestrune::siphash_128<2, 4>(sip.k0, sip.k1, bytes_of(sip.message));
    EXPECT_EQ(hash.h1, sip.h1);
    EXPECT_EQ(hash.h2, sip.h2);
    // For these cases siphash13_128, which takes a string_view and a first key half, must agree
    // with the span form.
    if (sip.c == 1 && sip.k0 == 0) {
      EXPECT_EQ(kestrune::siphash13_128(0, sip.k1, sip.message), hash);
    }
  }
}

TEST(PerfectHash, IndexAgreesWithTheReferenceIncludingWrappingArithmetic) {
  for (const IndexCase& c : kIndexCases) {
    SCOPED_TRACE(testing::Message() << c.pairs.size() << " pairs, key of " << c.key.size() << " bytes");
    // Every case hashes under the same key the page asset table uses.
    EXPECT_EQ(kestrune::perfect_hash_index(c.pairs, c.entryCount, 0xe207de9eb6020399ULL, c.key), c.index);
  }
}

// No pairs, or zero entries, yields no index whatever the key, so a lookup in an empty map never
// indexes past its entries.
TEST(PerfectHash, MapWithoutPairsOrEntriesIsAMiss) {
  const DisplacementPair pair{0, 0};
  EXPECT_EQ(kestrune::perfect_hash_index({}, 1, 1, "/index.html"), std::nullopt);
  EXPECT_EQ(kestrune::perfect_hash_index({&pair, 1}, 0, 1, "/index.html"), std::nullopt);
}

}  // namespace
