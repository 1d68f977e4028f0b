#include "groups/dialog/dialog_group.hpp"

#include <string>

namespace kestrune {

namespace embedded {
extern const std::string_view kDialogInitScript;
}

wickmere::GroupBuilder dialog_group() {
  wickmere::GroupBuilder group("dialog");
  // "message", "open" and "save" come with the dialog work; the dialog state is installed
  // when the shell is built.
  group.setup([](wickmere::Shell&) -> std::expected<void, std::string> { return {}; });
  group.init_script(std::string(embedded::kDialogInitScript), /*mainFrameOnly=*/true);
  return group;
}

}  // namespace kestrune
