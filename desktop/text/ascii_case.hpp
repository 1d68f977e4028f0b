#pragma once
// Case for protocol words (header names, schemes, host names, setting values): only A-Z and
// a-z change, whatever the process locale; every other byte, UTF-8 included, stays as it is.
#include <string>
#include <string_view>

namespace kestrune {

constexpr char to_lower_ascii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string to_lower_ascii(std::string_view text);

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b);

}  // namespace kestrune
