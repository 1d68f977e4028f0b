#pragma once
// The system's description of an error number, safe to ask for from any thread.
#include <string>

namespace kestrune::system {

std::string error_text(int code);

}  // namespace kestrune::system
