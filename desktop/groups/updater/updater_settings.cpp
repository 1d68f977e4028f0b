/*
 * Turns the configuration's "updater" entry into a list of endpoints and a public key, or into the
 * first error it meets. read_updater_settings checks the entry's shape, then each endpoint, then
 * the key, and only last hands the entry to refuse_relaxing_switches. So an insecure endpoint is
 * reported before a missing key, and a refused switch is reported only once both are sound.
 */
#include "groups/updater/updater_settings.hpp"

#include <array>
#include <utility>

#include "groups/updater/http/web_address.hpp"

namespace kestrune::updater {
namespace {

using Json = nlohmann::json;

// Each switch also in its lower-case hyphenated spelling.
constexpr std::array<std::pair<std::string_view, std::string_view>, 3> kRelaxingSwitches = {{
    {"dangerousInsecureTransportProtocol", "dangerous-insecure-transport-protocol"},
    {"dangerousAcceptInvalidCerts", "dangerous-accept-invalid-certs"},
    {"dangerousAcceptInvalidHostnames", "dangerous-accept-invalid-hostnames"},
}};

// Each switch may be spelled either way but not both ways. {"dangerousAcceptInvalidCerts": false}
// passes; the same switch set to true, set to "yes", or spelled twice is refused; an absent switch
// passes.
std::expected<void, std::string> refuse_relaxing_switches(const Json& entry) {
  for (const auto& [name, hyphenated] : kRelaxingSwitches) {
    const bool camel = entry.contains(name);
    const bool kebab = entry.contains(hyphenated);
    if (camel && kebab) return std::unexpected("duplicate field `" + std::string(name) + "`");
    if (!camel && !kebab) continue;
    const Json& value = entry.at(camel ? name : hyphenated);
    if (!value.is_boolean()) return std::unexpected("invalid type for `" + std::string(name) + "`, expected a boolean");
    if (value.get<bool>()) {
      return std::unexpected("`" + std::string(name) +
                             "` is not supported: updates are only fetched over HTTPS with verified certificates");
    }
  }
  return {};
}

}  // namespace

std::expected<UpdaterSettings, std::string> read_updater_settings(const Json& entry) {
  // No entry at all means there is no key, so it fails with the same text as an entry that lacks
  // one.
  if (entry.is_null()) return std::unexpected("missing field `pubkey`");
  if (!entry.is_object()) return std::unexpected("invalid type for the updater settings, expected a map");

  UpdaterSettings settings;
  // An absent or null endpoints list leaves the list empty. Each element must be a string whose
  // parsed address has the scheme https, and the text as written is what is kept, not the parsed
  // address.
  if (const auto endpoints = entry.find("endpoints"); endpoints != entry.end() && !endpoints->is_null()) {
    if (!endpoints->is_array()) return std::unexpected("invalid type for `endpoints`, expected a sequence");
    for (const auto& endpoint : *endpoints) {
      if (!endpoint.is_string()) return std::unexpected("invalid type for an endpoint, expected a string");
      auto address = parse_web_address(endpoint.get<std::string>());
      if (!address) return std::unexpected(address.error());
      if (address->scheme != "https") return std::unexpected(std::string(kEndpointNotSecure));
      settings.endpoints.push_back(endpoint.get<std::string>());
    }
  }

  const auto pubkey = entry.find("pubkey");
  if (pubkey == entry.end() || pubkey->is_null()) return std::unexpected("missing field `pubkey`");
  if (!pubkey->is_string()) return std::unexpected("invalid type for `pubkey`, expected a string");
  settings.pubkey = pubkey->get<std::string>();

  if (auto refused = refuse_relaxing_switches(entry); !refused) return std::unexpected(refused.error());
  return settings;
}

}  // namespace kestrune::updater
