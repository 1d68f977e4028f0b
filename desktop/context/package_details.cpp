/*
 * Fills PackageDetails from compiled-in constants; the version comes from the generated settings
 * header and is the only part that is parsed.
 */
#include "context/package_details.hpp"

#include "update_settings.hpp"  // generated from update_settings.hpp.in

namespace kestrune {
namespace {

constexpr std::string_view kDisplayName = "Kestrune";
constexpr std::string_view kVersionText = kAppVersion;
constexpr std::string_view kAuthors = "";
constexpr std::string_view kDescription = "Inventory tracker for eBay and Facebook Marketplace reselling";
constexpr std::string_view kPackageName = "kestrune";

}  // namespace

std::expected<PackageDetails, std::string> make_package_details() {
  PackageDetails details;
  details.displayName = std::string(kDisplayName);
  auto version = SemanticVersion::parse(kVersionText);
  if (!version) return std::unexpected(version.error());
  details.packageVersion = std::move(*version);
  // These views refer to constants with static storage, so they stay valid for as long as the
  // returned details are used.
  details.packageAuthors = kAuthors;
  details.packageDescription = kDescription;
  details.packageName = kPackageName;
  return details;
}

}  // namespace kestrune
