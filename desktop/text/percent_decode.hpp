#pragma once
// Percent-decoding of addresses and header values (the page's asset paths, the command keys of
// calls, the paths the file group is handed): "%" and two hexadecimal digits become that byte;
// a "%" without them stays. The result is bytes, which need not be UTF-8.
#include <string>
#include <string_view>

namespace kestrune {

std::string percent_decode(std::string_view text);

}  // namespace kestrune
