#pragma once
// An endpoint as configured, with its variables filled in: {{current_version}}, {{target}},
// {{arch}} and {{bundle_type}}, written plainly or percent-encoded.
#include <expected>
#include <string>
#include <string_view>

#include "groups/updater/http/web_address.hpp"

namespace kestrune::updater {

struct EndpointValues {
  std::string currentVersion;
  std::string target;  // the system name, or the check's own target
  std::string architecture;
  std::string bundleType;
};

std::expected<WebAddress, std::string> endpoint_address(std::string_view endpoint, const EndpointValues& values);

}  // namespace kestrune::updater
