#include "context/semantic_version.hpp"

#include <cstdio>
#include <limits>
#include <string>

namespace kestrune {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_identifier_char(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

bool is_numeric(std::string_view identifier) {
  for (char c : identifier) {
    if (!is_digit(c)) return false;
  }
  return true;
}

// A character for an error text: printable ASCII as itself, anything else as its byte value.
std::string describe(char c) {
  const auto byte = static_cast<unsigned char>(c);
  if (byte >= 0x20 && byte < 0x7f) return std::string("character '") + c + "'";
  char text[16];
  std::snprintf(text, sizeof text, "byte 0x%02x", byte);
  return text;
}

class Parser {
 public:
  explicit Parser(std::string_view text) : m_text(text) {}

  bool at_end() const { return m_pos == m_text.size(); }
  char peek() const { return m_text[m_pos]; }

  std::expected<std::uint64_t, std::string> number(std::string_view what) {
    if (at_end()) return std::unexpected("unexpected end of input while parsing " + std::string(what));
    if (!is_digit(peek())) {
      return std::unexpected("unexpected " + describe(peek()) + " while parsing " + std::string(what));
    }
    const std::size_t start = m_pos;
    std::uint64_t value = 0;
    constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();
    while (!at_end() && is_digit(peek())) {
      const auto digit = static_cast<std::uint64_t>(peek() - '0');
      if (value > (kMax - digit) / 10) {
        return std::unexpected("value of " + std::string(what) + " exceeds " + std::to_string(kMax));
      }
      value = value * 10 + digit;
      ++m_pos;
    }
    if (m_text[start] == '0' && m_pos - start > 1) {
      return std::unexpected("invalid leading zero in " + std::string(what));
    }
    return value;
  }

  std::expected<void, std::string> dot_after(std::string_view what) {
    if (at_end()) return std::unexpected("unexpected end of input after " + std::string(what));
    if (peek() != '.') return std::unexpected("unexpected " + describe(peek()) + " after " + std::string(what));
    ++m_pos;
    return {};
  }

  // Dot-separated identifiers up to the given terminator (or the end). Numeric identifiers
  // may carry leading zeros only where the caller allows it.
  std::expected<std::string, std::string> identifiers(std::string_view what, char terminator,
                                                      bool numericLeadingZeroAllowed) {
    const std::size_t start = m_pos;
    std::size_t segmentStart = m_pos;
    auto close_segment = [&]() -> std::expected<void, std::string> {
      const std::string_view segment = m_text.substr(segmentStart, m_pos - segmentStart);
      if (segment.empty()) return std::unexpected("empty identifier segment in " + std::string(what));
      if (!numericLeadingZeroAllowed && segment.size() > 1 && segment[0] == '0' && is_numeric(segment)) {
        return std::unexpected("invalid leading zero in " + std::string(what));
      }
      return {};
    };
    while (!at_end() && peek() != terminator) {
      const char c = peek();
      if (c == '.') {
        if (auto ok = close_segment(); !ok) return std::unexpected(ok.error());
        ++m_pos;
        segmentStart = m_pos;
        continue;
      }
      if (!is_identifier_char(c)) return std::unexpected("unexpected " + describe(c) + " in " + std::string(what));
      ++m_pos;
    }
    if (auto ok = close_segment(); !ok) return std::unexpected(ok.error());
    return std::string(m_text.substr(start, m_pos - start));
  }

  void skip() { ++m_pos; }

 private:
  std::string_view m_text;
  std::size_t m_pos = 0;
};

// Splits at the next "." (or the end) and advances past it.
std::string_view next_identifier(std::string_view& rest) {
  const auto dot = rest.find('.');
  const std::string_view identifier = rest.substr(0, dot);
  rest = dot == std::string_view::npos ? std::string_view() : rest.substr(dot + 1);
  return identifier;
}

// Digits compare by value: with no leading zeros the shorter is smaller, else byte order.
// Build identifiers may have leading zeros; those compare by value first and then by length,
// so that distinct texts never compare equal.
std::strong_ordering compare_numeric(std::string_view a, std::string_view b) {
  const std::string_view trimmedA = a.substr(std::min(a.find_first_not_of('0'), a.size()));
  const std::string_view trimmedB = b.substr(std::min(b.find_first_not_of('0'), b.size()));
  if (auto c = trimmedA.size() <=> trimmedB.size(); c != 0) return c;
  if (auto c = trimmedA <=> trimmedB; c != 0) return c;
  return a.size() <=> b.size();
}

// Identifier by identifier: numeric ones by value and before alphanumeric ones, alphanumeric
// ones by bytes; when one list is a prefix of the other, the shorter comes first.
std::strong_ordering compare_identifiers(std::string_view a, std::string_view b) {
  while (!a.empty() && !b.empty()) {
    const std::string_view x = next_identifier(a);
    const std::string_view y = next_identifier(b);
    const bool xNumeric = is_numeric(x);
    const bool yNumeric = is_numeric(y);
    std::strong_ordering c = std::strong_ordering::equal;
    if (xNumeric && yNumeric) {
      c = compare_numeric(x, y);
    } else if (xNumeric != yNumeric) {
      c = xNumeric ? std::strong_ordering::less : std::strong_ordering::greater;
    } else {
      c = x <=> y;
    }
    if (c != 0) return c;
  }
  return !a.empty() <=> !b.empty();
}

// Numbers, then the pre-release: everything that ranks versions, build metadata aside.
std::strong_ordering compare_precedence(const SemanticVersion& a, const SemanticVersion& b) {
  if (auto c = a.major <=> b.major; c != 0) return c;
  if (auto c = a.minor <=> b.minor; c != 0) return c;
  if (auto c = a.patch <=> b.patch; c != 0) return c;
  // A version without a pre-release ranks above every pre-release of it.
  if (a.preRelease.empty() != b.preRelease.empty()) {
    return a.preRelease.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
  }
  return compare_identifiers(a.preRelease, b.preRelease);
}

}  // namespace

std::expected<SemanticVersion, std::string> SemanticVersion::parse(std::string_view text) {
  if (text.empty()) return std::unexpected("empty string, expected a semantic version");
  Parser parser(text);
  SemanticVersion version;

  auto major = parser.number("major version number");
  if (!major) return std::unexpected(major.error());
  if (auto ok = parser.dot_after("major version number"); !ok) return std::unexpected(ok.error());
  auto minor = parser.number("minor version number");
  if (!minor) return std::unexpected(minor.error());
  if (auto ok = parser.dot_after("minor version number"); !ok) return std::unexpected(ok.error());
  auto patch = parser.number("patch version number");
  if (!patch) return std::unexpected(patch.error());
  version.major = *major;
  version.minor = *minor;
  version.patch = *patch;

  if (!parser.at_end() && parser.peek() == '-') {
    parser.skip();
    auto pre = parser.identifiers("pre-release identifier", '+', false);
    if (!pre) return std::unexpected(pre.error());
    version.preRelease = std::move(*pre);
  }
  if (!parser.at_end() && parser.peek() == '+') {
    parser.skip();
    auto build = parser.identifiers("build metadata", '\0', true);
    if (!build) return std::unexpected(build.error());
    version.build = std::move(*build);
  }
  if (!parser.at_end()) {
    return std::unexpected("unexpected " + describe(parser.peek()) + " after patch version number");
  }
  return version;
}

std::string SemanticVersion::to_string() const {
  std::string text = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
  if (!preRelease.empty()) text += "-" + preRelease;
  if (!build.empty()) text += "+" + build;
  return text;
}

std::strong_ordering operator<=>(const SemanticVersion& a, const SemanticVersion& b) {
  if (auto c = compare_precedence(a, b); c != 0) return c;
  // Build metadata does not rank versions; it only breaks the last tie, so that the order is
  // total and agrees with equality.
  return compare_identifiers(a.build, b.build);
}

bool operator==(const SemanticVersion& a, const SemanticVersion& b) {
  return a.major == b.major && a.minor == b.minor && a.patch == b.patch && a.preRelease == b.preRelease &&
         a.build == b.build;
}

bool same_precedence(const SemanticVersion& a, const SemanticVersion& b) { return compare_precedence(a, b) == 0; }

}  // namespace kestrune
