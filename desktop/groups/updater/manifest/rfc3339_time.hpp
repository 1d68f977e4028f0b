#pragma once
// Publication times in RFC 3339 form ("2026-03-01T12:00:00Z", "…T12:00:00.5+02:00"), read
// strictly and written back in the same form with their own offset.
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace kestrune::updater {

struct Rfc3339Time {
  int year = 0;
  int month = 0;
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;
  std::uint32_t nanosecond = 0;
  int offsetMinutes = 0;  // east of UTC

  static std::expected<Rfc3339Time, std::string> parse(std::string_view text);
  std::string to_string() const;
};

}  // namespace kestrune::updater
