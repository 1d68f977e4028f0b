/*
 * Lowercases and compares byte by byte with the locale-free ASCII rule; ranges::equal also
 * requires equal lengths for a match.
 */
#include "text/ascii_case.hpp"

#include <algorithm>

namespace kestrune {

std::string to_lower_ascii(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = to_lower_ascii(c);
  return lower;
}

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) { return to_lower_ascii(x) == to_lower_ascii(y); });
}

}  // namespace kestrune
