#pragma once
// The lookup of a perfect-hash map made at build time for a fixed set of text keys: one
// SipHash-1-3 of the key picks a displacement pair, the pair gives the one candidate entry.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace kestrune {

struct DisplacementPair {
  std::uint32_t d1 = 0;
  std::uint32_t d2 = 0;
};

// The entry index that the key computes, or none when the map has no pairs or no entries.
// The index is only a candidate: the caller compares the entry's key with the key.
std::optional<std::size_t> perfect_hash_index(std::span<const DisplacementPair> displacements,
                                              std::size_t entryCount, std::uint64_t hashKey,
                                              std::string_view key);

}  // namespace kestrune
