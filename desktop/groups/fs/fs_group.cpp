#include "groups/fs/fs_group.hpp"

namespace kestrune {

wickmere::CommandGroup fs_group() { return wickmere::make_group<wickmere::NoState>("fs", {}).build(); }

}  // namespace kestrune
