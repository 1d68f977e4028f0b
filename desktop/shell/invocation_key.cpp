#include "shell/invocation_key.hpp"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "shell/fatal_stop.hpp"
#include "shell/z85.hpp"

namespace wickmere {

std::expected<std::string, std::string> make_invocation_key() {
  std::array<std::uint8_t, 16> bytes{};
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    ssize_t got = ::getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(std::string("failed to read from the random source: ") + std::strerror(errno));
    }
    filled += static_cast<std::size_t>(got);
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
    difference |= static_cast<unsigned char>(expected[i] ^ offered[i]);
  }
  return difference == 0;
}

}  // namespace wickmere
