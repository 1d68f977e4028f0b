#pragma once
// SipHash in its 128-bit form. The asset table's perfect hash uses the 1-3 variant (one
// compression round, three finalization rounds); the round counts are parameters so the
// same code can be checked against the published 2-4 test vectors.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace kestrune {

// The two 64-bit halves of a 128-bit SipHash: h1 is the first eight bytes of the output
// (little-endian), h2 the second eight.
struct SipHash128 {
  std::uint64_t h1 = 0;
  std::uint64_t h2 = 0;
  friend bool operator==(const SipHash128&, const SipHash128&) = default;
};

namespace siphash_detail {

constexpr std::uint64_t rotl(std::uint64_t x, int bits) { return (x << bits) | (x >> (64 - bits)); }

struct State {
  std::uint64_t v0, v1, v2, v3;

  constexpr void round() {
    v0 += v1;
    v1 = rotl(v1, 13);
    v1 ^= v0;
    v0 = rotl(v0, 32);
    v2 += v3;
    v3 = rotl(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = rotl(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = rotl(v1, 17);
    v1 ^= v2;
    v2 = rotl(v2, 32);
  }

  constexpr void rounds(int count) {
    for (int i = 0; i < count; ++i) round();
  }

  constexpr std::uint64_t fold() const { return v0 ^ v1 ^ v2 ^ v3; }
};

}  // namespace siphash_detail

template <int CompressionRounds, int FinalizationRounds>
constexpr SipHash128 siphash_128(std::uint64_t k0, std::uint64_t k1, std::span<const std::uint8_t> message) {
  siphash_detail::State s{k0 ^ 0x736f6d6570736575ULL, k1 ^ 0x646f72616e646f6dULL,
                          k0 ^ 0x6c7967656e657261ULL, k1 ^ 0x7465646279746573ULL};
  s.v1 ^= 0xee;  // marks the 128-bit form

  const std::size_t length = message.size();
  const std::size_t whole = length - length % 8;
  auto word_at = [&](std::size_t offset, std::size_t count) {
    std::uint64_t word = 0;
    for (std::size_t i = 0; i < count; ++i) word |= std::uint64_t{message[offset + i]} << (8 * i);
    return word;
  };
  for (std::size_t offset = 0; offset < whole; offset += 8) {
    const std::uint64_t m = word_at(offset, 8);
    s.v3 ^= m;
    s.rounds(CompressionRounds);
    s.v0 ^= m;
  }
  const std::uint64_t last = word_at(whole, length - whole) | (std::uint64_t{length & 0xff} << 56);
  s.v3 ^= last;
  s.rounds(CompressionRounds);
  s.v0 ^= last;

  SipHash128 out;
  s.v2 ^= 0xee;
  s.rounds(FinalizationRounds);
  out.h1 = s.fold();
  s.v1 ^= 0xdd;
  s.rounds(FinalizationRounds);
  out.h2 = s.fold();
  return out;
}

// SipHash-1-3, 128-bit, over the bytes of the text alone.
inline SipHash128 siphash13_128(std::uint64_t k0, std::uint64_t k1, std::string_view text) {
  return siphash_128<1, 3>(k0, k1, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

}  // namespace kestrune
