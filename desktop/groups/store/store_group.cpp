#include "groups/store/store_group.hpp"

#include "groups/store/store_commands.hpp"

namespace kestrune {

wickmere::CommandGroup store_group() {
  using store::StoreGroupState;
  auto group = wickmere::make_group<StoreGroupState>("store", store::store_commands());
  group
      .setup(
          [](StoreGroupState& state, wickmere::GroupServices& services) -> std::expected<void, std::string> {
            state.services = &services;
            return {};
          })
      .on_event([](StoreGroupState& state, wickmere::GroupServices&, const wickmere::AppEvent& event) {
        // Whatever ended the loop (quitting, the last window, a relaunch, a signal), nothing set
        // is lost: every open store is written, failures ignored.
        if (event.kind == wickmere::AppEventKind::Exit) state.collection.save_all();
      });
  return std::move(group).build();
}

}  // namespace kestrune
