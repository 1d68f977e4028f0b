#pragma once
// This build's own names in the update manifest: the system, the architecture and the bundle
// type, and the platform keys they make, most particular first.
#include <string>
#include <string_view>
#include <vector>

#include "system/system_name.hpp"

namespace kestrune::system {

extern const std::string_view kArchitecture;
// The kind of package an update installs on this system.
extern const std::string_view kBundleType;

// "<system>-<architecture>-<bundle type>", then "<system>-<architecture>"; only the given target
// when there is one.
inline std::vector<std::string> platform_keys(const std::string* target) {
  if (target != nullptr) return {*target};
  const std::string base = std::string(kSystemName) + "-" + std::string(kArchitecture);
  return {base + "-" + std::string(kBundleType), base};
}

}  // namespace kestrune::system
