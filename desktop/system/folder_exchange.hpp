#pragma once
// Two folders trading places in one step: at every moment each path names one whole folder.
#include <filesystem>
#include <system_error>

namespace kestrune::system {

// Swaps `first` and `second`, both of which must exist. An error when the system or the file
// system cannot (then nothing changed).
std::error_code exchange_folders(const std::filesystem::path& first, const std::filesystem::path& second);

}  // namespace kestrune::system
