#pragma once
#include <string>
#include <string_view>

#include "context/semantic_version.hpp"

namespace kestrune {

// What the running program tells about itself: its display name and version (menus, About
// panel, dialog titles, the updater's running version) and three texts that only travel along.
struct PackageDetails {
  std::string displayName;
  SemanticVersion packageVersion;
  std::string_view packageAuthors;
  std::string_view packageDescription;
  std::string_view packageName;
};

// Builds the compiled-in details; fails only when the version text is not a semantic version.
std::expected<PackageDetails, std::string> make_package_details();

}  // namespace kestrune
