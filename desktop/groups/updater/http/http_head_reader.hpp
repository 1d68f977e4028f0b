#pragma once
// Builds the response head from the header lines a transfer delivers one by one. Every
// response along the way (redirects, informational answers) starts again at its status line,
// so what is left when the body begins is the final response.
#include <cstdint>
#include <optional>
#include <string_view>

#include "groups/updater/http/http_client.hpp"

namespace kestrune::updater {

class HttpHeadReader {
 public:
  // One line as received, line ending included or not. Answers true when the line ends a head
  // that is the final response: not an informational one, and not a redirect that is followed.
  bool add_line(std::string_view line);
  const HttpResponseHead& head() const { return m_head; }

 private:
  HttpResponseHead m_head;
  bool m_inHead = false;
  bool m_lengthSeen = false;  // the response's first content-length line has been read
};

// "Content-Length" as an unsigned decimal number, a leading "+" allowed; none when the text is
// anything else.
std::optional<std::uint64_t> parse_content_length(std::string_view text);

}  // namespace kestrune::updater
