#pragma once
#include "shell/command_group.hpp"

namespace kestrune {

// The dialog group ("dialog"): native message boxes and file choosers. Its page init script
// routes the page's alert and confirm to the native message box.
wickmere::CommandGroup dialog_group();

}  // namespace kestrune
