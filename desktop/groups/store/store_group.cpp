#include "groups/store/store_group.hpp"

#include "groups/store/store_commands.hpp"

namespace kestrune {

wickmere::CommandGroup store_group() { return store_group(std::make_shared<store::StoreGroupState>()); }

wickmere::CommandGroup store_group(std::shared_ptr<store::StoreGroupState> state) {
  using store::StoreGroupState;
  auto group = wickmere::make_group<StoreGroupState>("store", store::store_commands(), std::move(state));
  // A store's calls take effect in the order the page sent them, whatever their size: a large
  // set still being read must not let the small set or the save sent after it go first. Calls
  // on another store never wait for them: one store on a slow disk holds up only itself.
  group.calls_in_order(store::store_of_call)
      .setup(
          [](StoreGroupState& state, wickmere::GroupServices& services) -> std::expected<void, std::string> {
            state.services = &services;
            return {};
          })
      .on_event([](StoreGroupState& state, wickmere::GroupServices&, const wickmere::AppEvent& event) {
        // Whatever ended the loop (quitting, the last window, a relaunch, a signal), nothing set
        // is lost: every open store is written, failures told on standard error.
        if (event.kind == wickmere::AppEventKind::Exit) state.collection.save_all();
      });
  return std::move(group).build();
}

}  // namespace kestrune
