#pragma once
// The store group's commands, each over the group's state and one call.
#include <vector>

#include "groups/store/store_group_state.hpp"
#include "shell/command_group.hpp"

namespace kestrune::store {

// Every command of the group, by name.
std::vector<wickmere::CommandEntry<StoreGroupState>> store_commands();

}  // namespace kestrune::store
