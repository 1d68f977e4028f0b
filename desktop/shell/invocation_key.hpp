#pragma once
// The invocation key: 16 fresh random bytes per launch, written as 20 characters of Z85. The
// call script carries it, and the shell carries out no call that does not.
#include <expected>
#include <string>
#include <string_view>

namespace wickmere {

inline constexpr std::size_t kInvocationKeyLength = 20;

// Fails with the system's error when the random source fails.
std::expected<std::string, std::string> make_invocation_key();

// The same, stopping the program when the random source fails.
std::string new_invocation_key();

// Byte-for-byte comparison whose time does not depend on where the texts differ.
bool invocation_key_matches(std::string_view expected, std::string_view offered);

}  // namespace wickmere
