#include "groups/fs/fs_group.hpp"

namespace kestrune {

wickmere::GroupBuilder fs_group() {
  wickmere::GroupBuilder group("fs");
  // The file commands and the file scope come with the export work; the scope is built when
  // the shell is built.
  group.setup([](wickmere::Shell&) -> std::expected<void, std::string> { return {}; });
  group.on_event([](wickmere::Shell&, wickmere::AppEvent) {});
  return group;
}

}  // namespace kestrune
