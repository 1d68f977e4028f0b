#pragma once
#include "shell/command_group.hpp"

namespace kestrune {

// The process group ("process"): ending and relaunching the application.
wickmere::CommandGroup process_group();

}  // namespace kestrune
