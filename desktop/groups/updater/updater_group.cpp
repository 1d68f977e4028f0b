#include "groups/updater/updater_group.hpp"

namespace kestrune {

wickmere::CommandGroup updater_group() { return wickmere::make_group<wickmere::NoState>("updater", {}).build(); }

}  // namespace kestrune
