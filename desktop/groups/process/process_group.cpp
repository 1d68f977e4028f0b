#include "groups/process/process_group.hpp"

namespace kestrune {

wickmere::CommandGroup process_group() { return wickmere::make_group<wickmere::NoState>("process", {}).build(); }

}  // namespace kestrune
