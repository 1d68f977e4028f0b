#pragma once
#include <memory>

#include "shell/command_group.hpp"

namespace kestrune::store {
struct StoreGroupState;
}

namespace kestrune {

// The key-value store group ("store"): JSON stores kept in memory and in their files, one per
// resolved path, each file written whole and safely, and every open store written once more
// when the event loop ends.
wickmere::CommandGroup store_group();
// The same over a state made by the caller (tests that reach inside).
wickmere::CommandGroup store_group(std::shared_ptr<store::StoreGroupState> state);

}  // namespace kestrune
