#include "groups/updater/updater_group.hpp"

namespace kestrune {

wickmere::GroupBuilder updater_group() {
  wickmere::GroupBuilder group("updater");
  // The update commands come with the update work; their settings are read when the shell is
  // built.
  group.setup([](wickmere::Shell&) -> std::expected<void, std::string> { return {}; });
  return group;
}

}  // namespace kestrune
