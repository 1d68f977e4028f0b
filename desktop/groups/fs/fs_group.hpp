#pragma once
#include "shell/command_group.hpp"

namespace kestrune {

// The file group ("fs"): file commands within the file scope. The scope is made of the
// patterns of the group's settings and the permission list, and of the paths the user handed
// over during the run (chosen in a save panel, dropped on a window). Of the group's commands
// only the one the permission list grants exists: `write_text_file`.
wickmere::CommandGroup fs_group();

}  // namespace kestrune
