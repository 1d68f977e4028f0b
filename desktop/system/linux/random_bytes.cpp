#include "system/random_bytes.hpp"

#include <sys/random.h>

#include <cerrno>
#include <cstring>

namespace kestrune::system {

std::expected<void, std::string> fill_random_bytes(std::span<std::uint8_t> bytes) {
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    ssize_t got = ::getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(std::string(std::strerror(errno)));
    }
    filled += static_cast<std::size_t>(got);
  }
  return {};
}

}  // namespace kestrune::system
