#pragma once
// Percent-decoding of addresses on the private scheme (the page's asset paths and the command
// keys of calls): "%" and two hexadecimal digits become that byte; a "%" without them stays.
#include <string>
#include <string_view>

namespace kestrune {

std::string percent_decode(std::string_view text);

}  // namespace kestrune
