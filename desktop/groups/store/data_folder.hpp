#pragma once
// Where a store's relative path is placed: the system's folder for applications' data
// (system/user_folders.hpp), then the application's identifier.
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "system/user_folders.hpp"

namespace kestrune::store {

// What the rule reads from the process, handed in so that the rule itself is a pure function.
using DataFolderSources = system::FolderSources;

// The sources of this process: its environment and its user's account entry.
DataFolderSources process_data_folder_sources();

// The folder of the application's files, "<data folder>/<identifier>"; an error when no home
// folder can be found. A relative HOME gives a relative folder (the caller anchors it).
std::expected<std::filesystem::path, std::string> application_data_folder(const DataFolderSources& sources,
                                                                          std::string_view identifier);

// A store's path as the collection knows it: relative paths placed in the data folder, then
// "." steps, doubled separators and ".." steps resolved by their text, so that the usual
// spellings of one file are one store. Anything that does not then lie inside the data folder
// is refused with the text the page sees: a page must not reach the user's other files; so is
// a path whose file the safe write could not replace (a name or a path too long for its
// temporary file). A link that the user placed inside the folder is followed wherever it points.
std::expected<std::filesystem::path, std::string> resolve_store_path(const std::filesystem::path& requested,
                                                                     const std::filesystem::path& dataFolder);

using system::kNoHomeFolder;

}  // namespace kestrune::store
