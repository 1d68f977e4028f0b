#pragma once
// Putting a new application folder in place when the user's own rights do not reach: the
// system asks for an administrator's approval and does the replacement with it.
#include <filesystem>

namespace kestrune::system {

// Replaces the folder `installed` by `replacement`, which already has the mode `installed` has;
// the new folder also takes the installed one's owner and group. Every path reaches the
// privileged side as an argument of its own, never as shell text. The two folders trade places
// in one step where the file system can; else two renames, and a failure part-way never loses
// the installed folder. `approver` names the program that asks for the approval; empty: the
// system's own, found in its fixed places only. True when done; on false (no way to ask,
// declined, failed) `installed` is as it was.
bool replace_folder_with_approval(const std::filesystem::path& installed, const std::filesystem::path& replacement,
                                  const std::filesystem::path& approver = {});

}  // namespace kestrune::system
