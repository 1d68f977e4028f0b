#include "system/platform_keys.hpp"
#include "system/system_name.hpp"

namespace kestrune::system {

const std::string_view kSystemName = "linux";

#if defined(__x86_64__)
const std::string_view kArchitecture = "x86_64";
#elif defined(__aarch64__)
const std::string_view kArchitecture = "aarch64";
#elif defined(__i386__)
const std::string_view kArchitecture = "i686";
#elif defined(__arm__)
const std::string_view kArchitecture = "armv7";
#else
#error "No manifest name for this architecture"
#endif

// The application folder (Kestrune.app) is the one bundle type this build installs.
const std::string_view kBundleType = "app";

}  // namespace kestrune::system
