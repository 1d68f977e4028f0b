#pragma once
// The application folder an update replaces: the program runs as <L>.app/Contents/MacOS/<name>,
// and L.app is that folder. A program started from anywhere else, or from a folder not named
// "<L>.app", has none.
#include <filesystem>
#include <optional>
#include <string>

namespace kestrune::updater {

std::optional<std::filesystem::path> application_folder_of(const std::filesystem::path& executable);

// The install's refusal for a program outside an application folder.
std::string not_in_application_folder(const std::filesystem::path& executable);

}  // namespace kestrune::updater
