#pragma once
// This build's own names in the manifest: the system, the architecture and the bundle type, and
// the platform keys they make, most particular first.
#include <string>
#include <string_view>
#include <vector>

namespace kestrune::updater {

inline constexpr std::string_view kSystemName = "linux";
#if defined(__x86_64__)
inline constexpr std::string_view kArchitecture = "x86_64";
#elif defined(__aarch64__)
inline constexpr std::string_view kArchitecture = "aarch64";
#elif defined(__i386__)
inline constexpr std::string_view kArchitecture = "i686";
#elif defined(__arm__)
inline constexpr std::string_view kArchitecture = "armv7";
#else
#error "No manifest name for this architecture"
#endif
// The application folder (Kestrune.app) is the one bundle type this build installs.
inline constexpr std::string_view kBundleType = "app";

// "linux-x86_64-app", then "linux-x86_64"; only the given target when there is one.
inline std::vector<std::string> platform_keys(const std::string* target) {
  if (target != nullptr) return {*target};
  const std::string base = std::string(kSystemName) + "-" + std::string(kArchitecture);
  return {base + "-" + std::string(kBundleType), base};
}

}  // namespace kestrune::updater
