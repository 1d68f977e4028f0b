#pragma once
// Script texts compiled into the shell from desktop/shell/*.js.
#include <string_view>

namespace kestrune::embedded {

extern const std::string_view kCallScriptTemplate;
extern const std::string_view kMessageEncoder;

}  // namespace kestrune::embedded
