#pragma once
// Which program a relaunch starts.
#include <filesystem>

namespace kestrune {

// Inside an application folder (".../Contents/MacOS/<program>") the program is the one the
// folder's Contents/Info.plist names as `CFBundleExecutable`, read when this is called, so a
// folder that an update has replaced starts its own program. In every other case (no such
// folder, no readable list, no such name) it is `running` itself.
std::filesystem::path program_to_relaunch(const std::filesystem::path& running);

}  // namespace kestrune
