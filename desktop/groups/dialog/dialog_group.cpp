#include "groups/dialog/dialog_group.hpp"

namespace kestrune {

namespace embedded {
extern const std::string_view kDialogInitScript;
}

wickmere::CommandGroup dialog_group() {
  return wickmere::make_group<wickmere::NoState>("dialog", {})
      .init_script(embedded::kDialogInitScript, /*mainFrameOnly=*/true)
      .build();
}

}  // namespace kestrune
