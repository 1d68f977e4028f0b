#pragma once
#include "shell/command_group.hpp"

namespace kestrune {

// The process group ("process"): "exit" ends the application with a code; "restart" ends it and
// starts it again, from the application folder as the exit left it.
wickmere::CommandGroup process_group();

}  // namespace kestrune
