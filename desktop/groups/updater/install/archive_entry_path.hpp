#pragma once
// Where an update archive's entry may land: below the archive's one top folder, whose own name
// is not used, and never outside the extraction folder.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kestrune::updater {

// The entry's path relative to the extraction folder, with its top folder dropped; none for the
// top folder itself. Absolute names and ".." components are refused.
std::expected<std::optional<std::filesystem::path>, std::string> path_below_top_folder(std::string_view entryName);

// Whether a symbolic link at `linkPath` (relative to the extraction folder) pointing at `target`
// resolves inside the folder, whatever the other links in it point at: the target is relative,
// climbs with leading ".." no higher than the folder, and has no ".." after a name (a ".." after
// a link would climb from wherever that link leads).
bool link_target_stays_inside(const std::filesystem::path& linkPath, std::string_view target);

}  // namespace kestrune::updater
