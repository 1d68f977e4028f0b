#pragma once
// Well-formed UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF. Text from outside
// that must be UTF-8 (paths, key files, what the page is sent) is checked with `is_utf8`; a
// reader that shows bad bytes as U+FFFD rather than refusing them steps with `utf8_sequence_at`.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace kestrune {

// What starts at byte `at` (before the end): one well-formed character of `length` bytes when
// `complete`; otherwise the longest start of one before it broke off or the bytes ran out (at
// least the one byte), which is replaced as a single U+FFFD.
struct Utf8Sequence {
  std::size_t length = 1;
  bool complete = false;
};
Utf8Sequence utf8_sequence_at(std::span<const std::uint8_t> bytes, std::size_t at);

bool is_utf8(std::span<const std::uint8_t> bytes);
bool is_utf8(std::string_view text);

}  // namespace kestrune
