#pragma once
// A script the shell injects into pages at document start, before the page's own script.
#include <string>

namespace wickmere {

struct InitScript {
  std::string text;
  bool mainFrameOnly = true;
};

}  // namespace wickmere
