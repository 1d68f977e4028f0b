#include "system/error_text.hpp"

#include <cstring>

namespace kestrune::system {

std::string error_text(int code) {
  char buffer[256];
  // The GNU strerror_r returns the text, which may or may not live in `buffer`.
  const char* text = ::strerror_r(code, buffer, sizeof(buffer));
  return text;
}

}  // namespace kestrune::system
