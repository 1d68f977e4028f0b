#pragma once
#include "shell/command_group.hpp"

namespace kestrune {

// The dialog group ("dialog"): native message boxes and file panels over the calling window.
// Its page init script routes the page's alert and confirm to the native message box. A file
// chosen in a save panel becomes writable for the rest of the run.
wickmere::CommandGroup dialog_group();

}  // namespace kestrune
