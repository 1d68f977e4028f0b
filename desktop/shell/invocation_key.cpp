/*
 * Makes the launch's invocation key from 16 random bytes encoded with Z85, and compares a key a
 * call offers against it. new_invocation_key wraps make_invocation_key for start-up, where a
 * failed random source stops the program.
 */
#include "shell/invocation_key.hpp"

#include <array>
#include <cstdint>

#include "shell/fatal_stop.hpp"
#include "shell/z85.hpp"
#include "system/random_bytes.hpp"

namespace wickmere {

std::expected<std::string, std::string> make_invocation_key() {
  std::array<std::uint8_t, 16> bytes{};
  if (auto filled = kestrune::system::fill_random_bytes(bytes); !filled) {
    return std::unexpected("failed to read from the random source: " + filled.error());
  }
  return z85_encode(bytes);
}

std::string new_invocation_key() {
  auto key = make_invocation_key();
  if (!key) fatal_stop("an unexpected failure while making the invocation key: " + key.error());
  return std::move(*key);
}

bool invocation_key_matches(std::string_view expected, std::string_view offered) {
  if (expected.size() != offered.size()) return false;
  unsigned char difference = 0;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    // Every byte is visited whatever earlier ones held, and any differing bit leaves difference
    // non-zero.
    difference |= static_cast<unsigned char>(expected[i] ^ offered[i]);
  }
  return difference == 0;
}

}  // namespace wickmere
