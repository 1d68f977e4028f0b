#include "groups/store/store_group.hpp"

namespace kestrune {

wickmere::CommandGroup store_group() { return wickmere::make_group<wickmere::NoState>("store", {}).build(); }

}  // namespace kestrune
