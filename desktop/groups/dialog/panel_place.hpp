#pragma once
// Where a file panel opens and which name it proposes, from the page's `defaultPath`.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace kestrune::dialog {

struct PanelPlace {
  std::optional<std::filesystem::path> folder;  // absolute; none: the panel's own default folder
  std::string proposedName;                     // empty: none

  bool operator==(const PanelPlace&) const = default;
};

// Whether a path names something that exists and is a folder.
using FolderTest = std::function<bool(const std::filesystem::path&)>;

// The path is normalised (repeated separators and "." components dropped; ".." kept, since what
// it stands for depends on the links on the way) and a relative one is looked up from the
// working folder. A folder that exists is where the panel opens. Otherwise a path with a parent
// and a last name proposes that name, in the parent when the parent is not empty ("report.csv"
// alone keeps the panel's own folder); a path without a last name ("/", "..") is the folder.
PanelPlace panel_place(std::string_view defaultPath, const std::filesystem::path& workingFolder,
                       const FolderTest& isFolder);

}  // namespace kestrune::dialog
