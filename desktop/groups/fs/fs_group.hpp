#pragma once
#include "shell/command_group.hpp"

namespace kestrune {

// The file group ("fs"): file commands within the file scope.
wickmere::CommandGroup fs_group();

}  // namespace kestrune
