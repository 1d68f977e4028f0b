#pragma once
// Large answers on a road that hands them to the page in small pieces travel compressed: the
// page's text is repetitive, so a few pieces carry what would otherwise take hundreds.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace wickmere {

// Below this an answer goes as it is: the pieces saved would not pay for compressing it.
inline constexpr std::size_t kCompressedAnswerFloor = 64 * 1024;

// The body as one gzip member, or none when it is below the floor, would not come out smaller,
// or could not be compressed; then the answer goes as it is.
std::optional<std::string> gzip_answer_body(std::string_view body);

}  // namespace wickmere
