#pragma once
// Script texts compiled into the shell from desktop/shell/*.js.
#include <string_view>

namespace wickmere::embedded {

extern const std::string_view kCallScriptTemplate;
extern const std::string_view kMessageEncoder;

}  // namespace wickmere::embedded
