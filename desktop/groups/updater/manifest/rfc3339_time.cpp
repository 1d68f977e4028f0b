/*
 * Parses RFC 3339 timestamps with a small cursor, Reader, whose digit, literal and fraction
 * readers each move m_pos forward. parse calls them in the order the format needs and fails at the
 * first error with a message that names the component. The result's fields are set only after the
 * whole text, end included, has been read. to_string writes the fields back, trims zeros from the
 * end of the fraction, and writes Z for a zero offset.
 */
#include "groups/updater/manifest/rfc3339_time.hpp"

#include <cstdio>

namespace kestrune::updater {
namespace {

// Gregorian rule: 2024 and 2000 are leap years, 1900 is not.
bool is_leap_year(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int days_in_month(int year, int month) {
  constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month must be 1 to 12 to index the table; parse has already checked it by then.
  return month == 2 && is_leap_year(year) ? 29 : days[month - 1];
}

class Reader {
 public:
  explicit Reader(std::string_view text) : m_text(text) {}

  // Takes exactly count digits with no sign. The range is checked after they are consumed, so "13"
  // as a month reads fully and then fails as out of range.
  std::expected<int, std::string> digits(std::size_t count, std::string_view component, int low, int high) {
    // m_pos never passes the end, so the subtraction cannot wrap.
    if (m_text.size() - m_pos < count) return std::unexpected(not_parsed(component));
    int value = 0;
    for (std::size_t i = 0; i < count; ++i) {
      const char c = m_text[m_pos + i];
      if (c < '0' || c > '9') return std::unexpected(not_parsed(component));
      value = value * 10 + (c - '0');
    }
    m_pos += count;
    if (value < low || value > high) {
      return std::unexpected("the '" + std::string(component) + "' component was out of range");
    }
    return value;
  }

  // Accepts any one character of accepted: "Tt" takes T or t, and "+-" takes either sign.
  std::expected<void, std::string> literal(std::string_view accepted) {
    if (m_pos >= m_text.size() || accepted.find(m_text[m_pos]) == std::string_view::npos) {
      return std::unexpected("a character literal was not valid");
    }
    ++m_pos;
    return {};
  }

  bool next_is(char c) const { return m_pos < m_text.size() && m_text[m_pos] == c; }
  // Has no bounds check; parse calls it only after next_is has confirmed a character.
  char take() { return m_text[m_pos++]; }
  bool at_end() const { return m_pos == m_text.size(); }

  // At least one digit; digits past the ninth are below a nanosecond and dropped.
  std::expected<std::uint32_t, std::string> fraction() {
    std::uint32_t value = 0;
    std::size_t count = 0;
    while (m_pos < m_text.size() && m_text[m_pos] >= '0' && m_text[m_pos] <= '9') {
      if (count < 9) value = value * 10 + static_cast<std::uint32_t>(m_text[m_pos] - '0');
      ++count;
      ++m_pos;
    }
    if (count == 0) return std::unexpected(not_parsed("subsecond"));
    for (std::size_t i = count; i < 9; ++i) value *= 10;
    return value;
  }

 private:
  static std::string not_parsed(std::string_view component) {
    return "the '" + std::string(component) + "' component could not be parsed";
  }

  std::string_view m_text;
  std::size_t m_pos = 0;
};

}  // namespace

std::expected<Rfc3339Time, std::string> Rfc3339Time::parse(std::string_view text) {
  Reader in(text);
  Rfc3339Time time;
  auto fail = [](const std::string& error) { return std::unexpected(error); };

  auto year = in.digits(4, "year", 0, 9999);
  if (!year) return fail(year.error());
  if (auto ok = in.literal("-"); !ok) return fail(ok.error());
  auto month = in.digits(2, "month", 1, 12);
  if (!month) return fail(month.error());
  if (auto ok = in.literal("-"); !ok) return fail(ok.error());
  auto day = in.digits(2, "day", 1, 31);
  if (!day) return fail(day.error());
  // The day is checked against its month only once both are read: 2023-02-29 fails, while
  // 2024-02-29 passes.
  if (*day > days_in_month(*year, *month)) return fail("the 'day' component was out of range");
  if (auto ok = in.literal("Tt"); !ok) return fail(ok.error());
  auto hour = in.digits(2, "hour", 0, 23);
  if (!hour) return fail(hour.error());
  if (auto ok = in.literal(":"); !ok) return fail(ok.error());
  auto minute = in.digits(2, "minute", 0, 59);
  if (!minute) return fail(minute.error());
  if (auto ok = in.literal(":"); !ok) return fail(ok.error());
  // 60 is a leap second.
  auto second = in.digits(2, "second", 0, 60);
  if (!second) return fail(second.error());
  if (in.next_is('.')) {
    in.take();
    auto nanosecond = in.fraction();
    if (!nanosecond) return fail(nanosecond.error());
    time.nanosecond = *nanosecond;
  }
  if (in.next_is('Z') || in.next_is('z')) {
    in.take();
  } else {
    // The sign is noted before literal consumes it.
    const bool plus = in.next_is('+');
    if (auto ok = in.literal("+-"); !ok) return fail(ok.error());
    auto offsetHour = in.digits(2, "offset hour", 0, 23);
    if (!offsetHour) return fail(offsetHour.error());
    if (auto ok = in.literal(":"); !ok) return fail(ok.error());
    auto offsetMinute = in.digits(2, "offset minute", 0, 59);
    if (!offsetMinute) return fail(offsetMinute.error());
    // For example, -05:30 gives -(5 × 60 + 30) = -330 minutes.
    time.offsetMinutes = (plus ? 1 : -1) * (*offsetHour * 60 + *offsetMinute);
  }
  if (!in.at_end()) return fail("unexpected trailing characters; the end of input was expected");

  time.year = *year;
  time.month = *month;
  time.day = *day;
  time.hour = *hour;
  time.minute = *minute;
  time.second = *second;
  return time;
}

std::string Rfc3339Time::to_string() const {
  char text[64];
  // Years from parse fit %04d, and 64 bytes holds the longest text any field here can produce.
  int length = std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", year, month, day, hour, minute, second);
  std::string result(text, static_cast<std::size_t>(length));
  // Trailing zeros are trimmed, so 500000000 writes ".5". A zero fraction writes nothing.
  if (nanosecond != 0) {
    std::snprintf(text, sizeof text, ".%09u", nanosecond);
    std::string fraction(text);
    while (fraction.ends_with('0')) fraction.pop_back();
    result += fraction;
  }
  // An input offset of +00:00 or -00:00 stores 0 and is written as Z; a lowercase t or z is
  // written in uppercase.
  if (offsetMinutes == 0) {
    result += "Z";
  } else {
    const int magnitude = offsetMinutes < 0 ? -offsetMinutes : offsetMinutes;
    // For example, -330 writes "-05:30".
    std::snprintf(text, sizeof text, "%c%02d:%02d", offsetMinutes < 0 ? '-' : '+', magnitude / 60, magnitude % 60);
    result += text;
  }
  return result;
}

}  // namespace kestrune::updater
