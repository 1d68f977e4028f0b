#pragma once
// The file panel that the page's `options` ask for (save and open).
#include <expected>
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "groups/dialog/panel_place.hpp"
#include "shell/group_services.hpp"

namespace kestrune::dialog {

// `options` (null when absent): `title`, `defaultPath` (where the panel opens and the name it
// proposes), `filters` (a list of {name, extensions}), `canCreateDirectories`, and for open
// panels `multiple` and `directory`. Null members count as absent; unknown ones are ignored.
// The error tells what `options` should have been ("expected …").
std::expected<wickmere::FilePanelRequest, std::string> panel_request(
    const nlohmann::json& options, wickmere::FilePanelMode mode, const std::filesystem::path& workingFolder,
    const FolderTest& isFolder);

}  // namespace kestrune::dialog
