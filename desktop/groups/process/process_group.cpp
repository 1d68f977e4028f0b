#include "groups/process/process_group.hpp"

namespace kestrune {

wickmere::GroupBuilder process_group() {
  // "exit" and "restart" come with the update work; the restart runs on the main thread and
  // asks the shell for a relaunch.
  return wickmere::GroupBuilder("process");
}

}  // namespace kestrune
