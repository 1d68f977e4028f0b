#pragma once
// The system's description of an error number, safe to ask for from any thread.
#include <string>

namespace kestrune::system {

std::string error_text(int code);

// The description with the number after it, as messages meant for a person show the system's
// errors: "<text> (os error N)".
inline std::string numbered_error_text(int code) {
  return error_text(code) + " (os error " + std::to_string(code) + ")";
}

}  // namespace kestrune::system
