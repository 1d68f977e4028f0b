#pragma once
// Reading JSON text from the page into the shell's JSON value, on the fast road: a validating
// SIMD parser reads the text, and its values are moved into the JSON value in one pass. Text it
// will not take (numbers past 64 bits, invalid text) is read by the JSON library's own parser,
// whose verdict stands.
#include <cstddef>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

namespace wickmere {

// The value, or none when the fast road cannot take this text.
std::optional<nlohmann::json> read_json_fast(std::string_view text);

// The largest text whose buffers a thread keeps for its next call.
inline constexpr std::size_t kKeptParserCapacity = 4u << 20;
// The text size the calling thread's buffers are ready for now.
std::size_t fast_reader_kept_capacity();

}  // namespace wickmere
