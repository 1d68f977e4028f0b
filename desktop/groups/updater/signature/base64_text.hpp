#pragma once
// Strict decoding of standard Base64 (with "=" padding), as the update key and signature texts
// are written. Every malformed input is refused with a text that says where it went wrong.
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace kestrune::updater {

std::expected<std::vector<std::uint8_t>, std::string> decode_base64(std::string_view text);

}  // namespace kestrune::updater
