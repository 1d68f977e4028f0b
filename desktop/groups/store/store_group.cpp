#include "groups/store/store_group.hpp"

namespace kestrune {

wickmere::GroupBuilder store_group() {
  wickmere::GroupBuilder group("store");
  // The store commands and the store collection come with the storage work; the hooks are
  // already where they belong: the collection is installed when the shell is built, and every
  // open store is written when the event loop ends.
  group.setup([](wickmere::Shell&) -> std::expected<void, std::string> { return {}; });
  group.on_event([](wickmere::Shell&, wickmere::AppEvent) {});
  return group;
}

}  // namespace kestrune
