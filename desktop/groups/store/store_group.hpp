#pragma once
#include "shell/command_group.hpp"

namespace kestrune {

// The key-value store group ("store"): JSON stores kept in memory and in their files.
wickmere::CommandGroup store_group();

}  // namespace kestrune
