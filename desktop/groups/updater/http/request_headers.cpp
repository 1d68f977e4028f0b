/*
 * Validates the header pairs that a check or download supplies as JSON and turns them into the
 * list sent with the request, in the given order with duplicates kept. with_default_accept then
 * appends an accept header when the list carries none.
 */
#include "groups/updater/http/request_headers.hpp"

#include <algorithm>
#include <cctype>

#include "text/ascii_case.hpp"

namespace kestrune::updater {
namespace {

bool is_token_char(char c) {
  // These are HTTP's token characters: letters, digits and this punctuation. Blanks, colons and
  // separators such as "(" or ";" make a name invalid.
  constexpr std::string_view punctuation = "!#$%&'*+-.^_`|~";
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         punctuation.find(c) != std::string_view::npos;
}

// Bytes from 0x80 upward pass, while CR and LF fail, so a value cannot end its header line early
// and start another.
bool is_value_byte(unsigned char byte) { return byte == '\t' || (byte >= 0x20 && byte != 0x7f); }

}  // namespace

std::expected<HeaderList, std::string> read_request_headers(const nlohmann::json& value) {
  HeaderList headers;
  if (value.is_null()) return headers;
  if (!value.is_array()) return std::unexpected("invalid type for `headers`, expected a list of [name, value] pairs");
  for (const auto& pair : value) {
    if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string() || !pair[1].is_string()) {
      return std::unexpected("invalid type for `headers`, expected a list of [name, value] pairs");
    }
    const auto& name = pair[0].get_ref<const std::string&>();
    const auto& text = pair[1].get_ref<const std::string&>();
    if (name.empty() || !std::all_of(name.begin(), name.end(), is_token_char)) {
      return std::unexpected("invalid HTTP header name");
    }
    if (!std::all_of(text.begin(), text.end(), [](char c) { return is_value_byte(static_cast<unsigned char>(c)); })) {
      return std::unexpected("failed to parse header value");
    }
    // Header names are case-insensitive; they travel in lower case, as HTTP/2 requires.
    headers.emplace_back(to_lower_ascii(name), text);
  }
  return headers;
}

HeaderList with_default_accept(HeaderList headers, std::string_view accept) {
  // Names are lower-cased here as well, since a caller may pass headers that did not come through
  // read_request_headers.
  const bool given = std::any_of(headers.begin(), headers.end(), [](const auto& h) { return to_lower_ascii(h.first) == "accept"; });
  if (!given) headers.emplace_back("accept", std::string(accept));
  return headers;
}

}  // namespace kestrune::updater
