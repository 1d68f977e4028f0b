#pragma once
// The store group's commands, each over the group's state and one call.
#include <string>
#include <vector>

#include "groups/store/store_group_state.hpp"
#include "shell/command_group.hpp"

namespace kestrune::store {

// Every command of the group, by name.
std::vector<wickmere::CommandEntry<StoreGroupState>> store_commands();

// The store a call acts on, for the group's call order: the path a `load` or `get_store` asks
// for, or the path of the store its `rid` holds; empty when its arguments are refused. A set's
// body is read here, and what was read is left in the call for the command.
std::string store_of_call(StoreGroupState& state, wickmere::CommandCall& call);

}  // namespace kestrune::store
