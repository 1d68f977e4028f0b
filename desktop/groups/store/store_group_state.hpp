#pragma once
// What the store group keeps for the whole run: its collection, and the shell's services for
// the timers, the change event and the data folder's name, set when the shell is built.
#include "groups/store/change_announcer.hpp"
#include "groups/store/simd_value_reader.hpp"
#include "groups/store/store_collection.hpp"
#include "shell/group_services.hpp"

namespace kestrune::store {

struct StoreGroupState {
  StoreCollection collection;
  SetBodyReader setBodies;
  wickmere::GroupServices* services = nullptr;
};

}  // namespace kestrune::store
