#pragma once
// The updater's settings: the configuration's "updater" entry, read once when the shell is
// built. A failure stops the start.
#include <expected>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace kestrune::updater {

struct UpdaterSettings {
  std::vector<std::string> endpoints;  // tried in order
  std::string pubkey;                  // Base64 text of a minisign public-key file
};

inline constexpr std::string_view kEndpointNotSecure =
    "The configured updater endpoint must use a secure protocol like `https`.";

// `entry` is the "updater" entry, or null when there is none. Only verified HTTPS is built:
// the switches that relax it are refused when set, and other systems' installer settings
// (`windows`) are ignored.
std::expected<UpdaterSettings, std::string> read_updater_settings(const nlohmann::json& entry);

}  // namespace kestrune::updater
