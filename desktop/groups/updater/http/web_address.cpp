/*
 * Parses a web address just far enough to check its scheme and host and to rebuild it in a form a
 * request line can carry. parse_web_address reads and lower-cases the scheme and lets read_host
 * check the authority for the schemes that need one. It then runs percent_encode over the path,
 * query and fragment; the authority text is kept as written.
 */
#include "groups/updater/http/web_address.hpp"

#include <algorithm>
#include <array>

#include "text/ascii_case.hpp"

namespace kestrune::updater {
namespace {

constexpr std::array<std::string_view, 6> kSchemesWithHost = {"http", "https", "ws", "wss", "ftp", "file"};
constexpr std::string_view kForbiddenHostCharacters = " #%/:<>?@[\\]^|";

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The authority is what lies between "//" and the first "/", "?" or "#". The returned host is
// lower-cased, with any IPv6 brackets kept.
std::expected<std::string, std::string> read_host(std::string_view authority, bool hostRequired) {
  // Credentials before "@" are allowed and kept as they are.
  const auto at = authority.rfind('@');
  // The last "@" ends the credentials, so "a@b@host" gives the host "host".
  std::string_view hostAndPort = at == std::string_view::npos ? authority : authority.substr(at + 1);
  std::string_view host = hostAndPort;
  std::string_view port;
  if (hostAndPort.starts_with('[')) {
    const auto close = hostAndPort.find(']');
    if (close == std::string_view::npos) return std::unexpected("invalid IPv6 address");
    host = hostAndPort.substr(0, close + 1);
    const auto rest = hostAndPort.substr(close + 1);
    if (!rest.empty()) {
      if (!rest.starts_with(':')) return std::unexpected("invalid IPv6 address");
      port = rest.substr(1);
    }
    for (char c : host.substr(1, host.size() - 2)) {
      if (!(is_digit(c) || (to_lower_ascii(c) >= 'a' && to_lower_ascii(c) <= 'f') || c == ':' || c == '.')) {
        return std::unexpected("invalid IPv6 address");
      }
    }
  } else if (const auto colon = hostAndPort.rfind(':'); colon != std::string_view::npos) {
    host = hostAndPort.substr(0, colon);
    port = hostAndPort.substr(colon + 1);
  }
  if (host.empty() && hostRequired) return std::unexpected("empty host");
  if (!host.starts_with('[')) {
    for (char c : host) {
      const auto byte = static_cast<unsigned char>(c);
      if (byte < 0x20 || byte == 0x7f || kForbiddenHostCharacters.find(c) != std::string_view::npos) {
        return std::unexpected("invalid domain character");
      }
    }
  }
  if (!port.empty()) {
    // The port is limited to five digits before stoul runs, so the conversion cannot overflow.
    // "65536" passes the length check but fails the range check.
    if (port.size() > 5 || !std::all_of(port.begin(), port.end(), is_digit) || std::stoul(std::string(port)) > 65535) {
      return std::unexpected("invalid port number");
    }
  }
  return to_lower_ascii(host);
}

}  // namespace

std::string percent_encode(std::string_view text, std::string_view alsoEncoded) {
  constexpr std::string_view hex = "0123456789ABCDEF";
  std::string encoded;
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // "%" is not encoded, so an existing escape such as "%7B" passes through unchanged. A space
    // becomes "%20", and the UTF-8 bytes of "é" become "%C3%A9".
    if (byte <= 0x20 || byte >= 0x7f || alsoEncoded.find(c) != std::string_view::npos) {
      encoded += '%';
      encoded += hex[byte >> 4];
      encoded += hex[byte & 0x0f];
    } else {
      encoded += c;
    }
  }
  return encoded;
}

std::expected<WebAddress, std::string> parse_web_address(std::string_view text) {
  const auto colon = text.find(':');
  if (colon == std::string_view::npos || colon == 0 || !is_alpha(text[0])) {
    return std::unexpected("relative URL without a base");
  }
  WebAddress address;
  for (char c : text.substr(0, colon)) {
    if (!(is_alpha(c) || is_digit(c) || c == '+' || c == '-' || c == '.')) {
      return std::unexpected("relative URL without a base");
    }
    address.scheme += to_lower_ascii(c);
  }
  std::string_view rest = text.substr(colon + 1);
  // Only these schemes must carry "//" and a host. Any other scheme, such as mailto, keeps
  // everything after the colon as its path.
  const bool withHost = std::find(kSchemesWithHost.begin(), kSchemesWithHost.end(), address.scheme) !=
                        kSchemesWithHost.end();
  std::string authority;
  if (withHost) {
    if (!rest.starts_with("//")) return std::unexpected("empty host");
    rest.remove_prefix(2);
    const auto end = std::min(rest.find_first_of("/?#"), rest.size());
    auto host = read_host(rest.substr(0, end), address.scheme != "file");
    if (!host) return std::unexpected(host.error());
    address.host = *host;
    authority = "//" + std::string(rest.substr(0, end));
    rest.remove_prefix(end);
  }
  address.text = address.scheme + ":" + authority + percent_encode(rest, "\"<>`{}");
  return address;
}

}  // namespace kestrune::updater
