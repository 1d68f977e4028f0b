#pragma once
// Reading a web address (endpoint or download location) well enough to refuse what no HTTP
// client could fetch, and to know its scheme. Characters a request line cannot carry (blanks,
// control characters, non-ASCII bytes, quotes, angle brackets, braces) are percent-encoded in
// the path and query, as browsers do.
#include <expected>
#include <string>
#include <string_view>

namespace kestrune::updater {

struct WebAddress {
  std::string scheme;  // lower case
  std::string host;    // empty for schemes without an authority
  std::string text;    // the whole address, scheme lower-cased, encoded
};

std::expected<WebAddress, std::string> parse_web_address(std::string_view text);

// Writes control characters, blanks and every byte outside ASCII as "%" and two upper-case
// hexadecimal digits, and the given extra characters too.
std::string percent_encode(std::string_view text, std::string_view alsoEncoded);

}  // namespace kestrune::updater
