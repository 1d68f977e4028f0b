#include "assets/perfect_hash.hpp"

#include "assets/siphash.hpp"

namespace kestrune {

std::optional<std::size_t> perfect_hash_index(std::span<const DisplacementPair> displacements,
                                              std::size_t entryCount, std::uint64_t hashKey,
                                              std::string_view key) {
  // A map with pairs but no entries cannot come out of the generator; answering a miss keeps a
  // hand-made table from dividing by zero.
  if (displacements.empty() || entryCount == 0) return std::nullopt;
  const SipHash128 hash = siphash13_128(0, hashKey, key);
  const auto g = static_cast<std::uint32_t>(hash.h1 >> 32);
  const auto f1 = static_cast<std::uint32_t>(hash.h1);
  const auto f2 = static_cast<std::uint32_t>(hash.h2);
  const DisplacementPair& pair = displacements[g % displacements.size()];
  // Unsigned 32-bit arithmetic wraps, as the generator assumed when it chose the pairs.
  const std::uint32_t mixed = pair.d2 + f1 * pair.d1 + f2;
  return mixed % static_cast<std::uint32_t>(entryCount);
}

}  // namespace kestrune
