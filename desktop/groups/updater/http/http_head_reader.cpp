/*
 * Parses raw HTTP header lines into a HttpResponseHead, one call per line. A status line resets
 * the head, and each header line appends a lower-cased name with its trimmed value. A blank line
 * closes the head and reports whether it was the final response. A caller feeds lines in arrival
 * order and reads head() once add_line answers true.
 */
#include "groups/updater/http/http_head_reader.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <string>

#include "text/ascii_case.hpp"

namespace kestrune::updater {
namespace {

std::string_view trim(std::string_view text) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace

// Example: "+1024" gives 1024. "", "12a", "-1" and "++5" give none, and so does any number above
// 2^64-1, which from_chars reports as out of range.
std::optional<std::uint64_t> parse_content_length(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty() || !std::ranges::all_of(text, [](unsigned char c) { return std::isdigit(c) != 0; }))
    return std::nullopt;
  std::uint64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

bool HttpHeadReader::add_line(std::string_view line) {
  line = trim(line);
  if (line.empty()) {
    // The blank line that ends a head (or the trailers after a chunked body).
    if (!m_inHead) return false;
    m_inHead = false;
    const long status = m_head.status;
    // Example: a 301 with a location header is followed and answers false. A 301 without one, a
    // 404 or a 200 answers true. A 100 or a 103 answers false.
    const bool followed = status >= 300 && status <= 399 &&
                          std::ranges::any_of(m_head.headers, [](const auto& h) { return h.first == "location"; });
    return status >= 200 && !followed;
  }
  if (line.starts_with("HTTP/")) {
    m_inHead = true;
    // "HTTP/1.1 404 Not Found"; HTTP/2 and later carry no reason phrase.
    m_head = HttpResponseHead{};
    m_lengthSeen = false;
    // Example: "HTTP/1.1 404 Not Found" gives status 404 and reason "Not Found"; "HTTP/2 200"
    // gives 200 and an empty reason.
    std::string_view rest = line.substr(std::min(line.find(' '), line.size()));
    rest = trim(rest);
    std::string_view code = rest.substr(0, std::min(rest.find(' '), rest.size()));
    std::from_chars(code.data(), code.data() + code.size(), m_head.status);
    m_head.reason = std::string(trim(rest.substr(code.size())));
    return false;
  }
  auto colon = line.find(':');
  if (colon == std::string_view::npos || colon == 0) return false;
  std::string name = to_lower_ascii(trim(line.substr(0, colon)));
  std::string value(trim(line.substr(colon + 1)));
  // Only the first length counts: a later one cannot change what the response announced.
  if (name == "content-length" && !m_lengthSeen) {
    m_lengthSeen = true;
    m_head.contentLength = parse_content_length(value);
  }
  m_head.headers.emplace_back(std::move(name), std::move(value));
  return false;
}

}  // namespace kestrune::updater
