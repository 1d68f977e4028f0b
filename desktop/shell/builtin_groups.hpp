#pragma once
// The shell's own groups: path, event, window, webview, app, resources, channel, image, menu.
// Like every other group they reach the shell through `GroupServices` and their calls alone.
#include <vector>

#include "shell/command_group.hpp"

namespace wickmere {

std::vector<CommandGroup> builtin_groups();

}  // namespace wickmere
