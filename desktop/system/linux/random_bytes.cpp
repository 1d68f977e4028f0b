/*
 * Fills the span from getrandom, calling again until every byte is set, because one call may
 * return fewer bytes than asked.
 */
#include "system/random_bytes.hpp"

#include <sys/random.h>

#include <cerrno>

#include "system/error_text.hpp"

namespace kestrune::system {

std::expected<void, std::string> fill_random_bytes(std::span<std::uint8_t> bytes) {
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    ssize_t got = ::getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    if (got < 0) {
      // An interrupted call is retried; any other failure returns the system's text for errno.
      if (errno == EINTR) continue;
      return std::unexpected(error_text(errno));
    }
    filled += static_cast<std::size_t>(got);
  }
  return {};
}

}  // namespace kestrune::system
