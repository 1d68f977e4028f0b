/*
 * Checks UTF-8 one sequence at a time: utf8_sequence_at judges the sequence starting at a position
 * that must be before the end, and is_utf8 walks from there to the next, stopping at the first
 * broken one.
 */
#include "text/utf8.hpp"

namespace kestrune {

Utf8Sequence utf8_sequence_at(std::span<const std::uint8_t> bytes, std::size_t at) {
  const std::uint8_t lead = bytes[at];
  if (lead < 0x80) return {1, true};
  // The sequence length and the range its second byte must fall in (overlong forms,
  // surrogates and code points past U+10FFFF are excluded there).
  std::size_t length = 0;
  std::uint8_t low = 0x80;
  std::uint8_t high = 0xbf;
  // 0xc0 and 0xc1 are left out because they could only start overlong two-byte forms.
  if (lead >= 0xc2 && lead <= 0xdf) {
    length = 2;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    length = 3;
    if (lead == 0xe0) low = 0xa0;
    if (lead == 0xed) high = 0x9f;
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    length = 4;
    if (lead == 0xf0) low = 0x90;
    if (lead == 0xf4) high = 0x8f;
  }
  // A continuation byte, or 0xf5 and above, cannot start a sequence, so it counts as one bad byte.
  if (length == 0) return {1, false};
  std::size_t taken = 1;
  // Stops at the first byte that does not fit or at the end of the span: for e2 82 41, 82 fits and
  // 41 does not, giving length 2, incomplete.
  while (taken < length && at + taken < bytes.size()) {
    const std::uint8_t next = bytes[at + taken];
    const bool fits = taken == 1 ? (next >= low && next <= high) : (next >= 0x80 && next <= 0xbf);
    if (!fits) break;
    ++taken;
  }
  return {taken, taken == length};
}

bool is_utf8(std::span<const std::uint8_t> bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    const Utf8Sequence sequence = utf8_sequence_at(bytes, i);
    if (!sequence.complete) return false;
    i += sequence.length;
  }
  return true;
}

bool is_utf8(std::string_view text) {
  return is_utf8(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

}  // namespace kestrune
