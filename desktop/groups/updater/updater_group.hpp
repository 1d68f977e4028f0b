#pragma once
#include "shell/command_group.hpp"

namespace kestrune {

// The updater group ("updater"): checks, downloads, verifies and installs updates. Its endpoints
// and public key come only from the configuration's "updater" settings.
wickmere::CommandGroup updater_group();

}  // namespace kestrune
