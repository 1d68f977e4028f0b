#pragma once
// Bytes from the system's own source of randomness, fit for secrets.
#include <cstdint>
#include <expected>
#include <span>
#include <string>

namespace kestrune::system {

// Fills `bytes`; the error is the system's description of what failed.
std::expected<void, std::string> fill_random_bytes(std::span<std::uint8_t> bytes);

}  // namespace kestrune::system
