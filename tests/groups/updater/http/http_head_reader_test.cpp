// The response head as it is built from header lines: only the final response counts.
#include "groups/updater/http/http_head_reader.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace kestrune::updater {
namespace {

// Each case lists the lines fed to a fresh reader and what its head must hold after the last of
// them.
struct HeadCase {
  const char* name;
  std::vector<const char*> lines;
  long status;
  const char* reason;
  // Empty when the length is missing, unreadable, negative or too large for 64 bits.
  std::optional<std::uint64_t> contentLength;
  // Names are lower-cased and values trimmed at both ends, in the order the lines came.
  std::vector<std::pair<std::string, std::string>> headers;
};

TEST(HttpHeadReader, KeepsTheFinalResponseWithLowerCaseNames) {
  // The cases trace the rules. A new status line drops the earlier response, headers and length
  // included. Inner spaces of a value stay. A leading plus is read. Only the first length of a
  // response counts, even when it cannot be read. A line without a colon is dropped.
  const HeadCase cases[] = {
      {"plain",
       {"HTTP/1.1 200 OK\r\n", "Content-Type: text/plain\r\n", "Content-Length: 12\r\n", "\r\n"},
       200,
       "OK",
       12,
       {{"content-type", "text/plain"}, {"content-length", "12"}}},
      {"redirect then final",
       {"HTTP/1.1 302 Found\r\n", "Location: /x\r\n", "Content-Length: 5\r\n", "\r\n",
        "HTTP/1.1 404 Not Found\r\n", "X-Mixed-Case:  spaced value \r\n", "\r\n"},
       404,
       "Not Found",
       std::nullopt,
       {{"x-mixed-case", "spaced value"}}},
      {"HTTP/2 has no reason", {"HTTP/2 204\r\n", "\r\n"}, 204, "", std::nullopt, {}},
      {"reason of several words",
       {"HTTP/1.1 500 Internal Server Error\r\n"},
       500,
       "Internal Server Error",
       std::nullopt,
       {}},
      {"length with a plus",
       {"HTTP/1.1 200 OK\r\n", "content-length: +7\r\n"},
       200,
       "OK",
       7,
       {{"content-length", "+7"}}},
      {"unreadable length",
       {"HTTP/1.1 200 OK\r\n", "Content-Length: 7x\r\n"},
       200,
       "OK",
       std::nullopt,
       {{"content-length", "7x"}}},
      {"negative length",
       {"HTTP/1.1 200 OK\r\n", "Content-Length: -1\r\n"},
       200,
       "OK",
       std::nullopt,
       {{"content-length", "-1"}}},
      {"length beyond 64 bits",
       {"HTTP/1.1 200 OK\r\n", "Content-Length: 99999999999999999999\r\n"},
       200,
       "OK",
       std::nullopt,
       {{"content-length", "99999999999999999999"}}},
      {"the first of two lengths counts",
       {"HTTP/1.1 200 OK\r\n", "Content-Length: 3\r\n", "Content-Length: 9\r\n"},
       200,
       "OK",
       3,
       {{"content-length", "3"}, {"content-length", "9"}}},
      {"an unreadable first length is not mended by a later one",
       {"HTTP/1.1 200 OK\r\n", "Content-Length: 3x\r\n", "Content-Length: 9\r\n"},
       200,
       "OK",
       std::nullopt,
       {{"content-length", "3x"}, {"content-length", "9"}}},
      {"each response reads its own first length",
       {"HTTP/1.1 100 Continue\r\n", "Content-Length: 5\r\n", "\r\n", "HTTP/1.1 200 OK\r\n",
        "Content-Length: 8\r\n"},
       200,
       "OK",
       8,
       {{"content-length", "8"}}},
      {"line without a colon is skipped",
       {"HTTP/1.1 200 OK\r\n", "garbage\r\n", "A: b\r\n"},
       200,
       "OK",
       std::nullopt,
       {{"a", "b"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HttpHeadReader reader;
    // The lines keep their CRLF endings, and several cases stop without the blank line, so the
    // head can be read before the response ends.
    for (const char* line : c.lines) reader.add_line(line);
    // head() is called once for each field, and every call answers the same head.
    EXPECT_EQ(reader.head().status, c.status);
    EXPECT_EQ(reader.head().reason, c.reason);
    EXPECT_EQ(reader.head().contentLength, c.contentLength);
    EXPECT_EQ(reader.head().headers, c.headers);
  }
}

}  // namespace
}  // namespace kestrune::updater
