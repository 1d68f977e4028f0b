#pragma once
#include <cstdint>
#include <expected>
#include <span>
#include <string>

namespace wickmere {

// Z85, the published Base-85 text encoding: every 4 bytes, read big-endian, become 5
// characters, the most significant digit first. The length must be a multiple of 4.
std::expected<std::string, std::string> z85_encode(std::span<const std::uint8_t> bytes);

}  // namespace wickmere
