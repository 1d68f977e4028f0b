#pragma once
// The version an application folder says it is: `CFBundleShortVersionString` in its
// Contents/Info.plist, read as a semantic version.
#include <expected>
#include <filesystem>
#include <string>

#include "context/semantic_version.hpp"

namespace kestrune::updater {

std::expected<SemanticVersion, std::string> bundle_version(const std::filesystem::path& applicationFolder);

}  // namespace kestrune::updater
