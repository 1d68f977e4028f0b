/*
 * Parses a callback id, accepting only text that is wholly a decimal number within CallbackId.
 */
#include "shell/page_callback.hpp"

#include <charconv>
#include <limits>

namespace wickmere {

std::optional<CallbackId> parse_callback_id(std::string_view text) {
  // Ten digits hold 4294967295; longer text is refused unread, and ten-digit values past it fail
  // the check below.
  if (text.empty() || text.size() > 10) return std::nullopt;
  std::uint64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size() || value > std::numeric_limits<CallbackId>::max()) {
    return std::nullopt;
  }
  return static_cast<CallbackId>(value);
}

}  // namespace wickmere
