#pragma once
// The name of the operating system this build runs on, as the page and the update manifest
// spell it ("linux").
#include <string_view>

namespace kestrune::system {

extern const std::string_view kSystemName;

}  // namespace kestrune::system
