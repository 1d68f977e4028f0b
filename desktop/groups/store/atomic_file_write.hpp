#pragma once
// Replacing a file whole so that, whatever happens part-way (a full disk, a killed process, a
// power cut), the file holds either all of its old content or all of the new: the new text is
// written to a temporary file beside it, flushed to disk, renamed over the old file, and the
// folder is flushed so that the rename itself is kept.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kestrune::store {

// Creates the missing folders on the way (rwxrwxrwx less the file-creation mask). A new file
// gets rw-rw-rw- less the mask; a file that exists keeps its permissions, and a symbolic link
// keeps pointing where it did (the file it names is replaced). The error is the system's text.
std::expected<void, std::string> replace_file_atomically(const std::filesystem::path& path,
                                                         std::string_view text);

// Why a file at `path` could never be replaced: the temporary file named after it would pass the
// system's limit for a name or for a whole path. None when it can be. Its text names the limit.
std::optional<std::string> too_long_to_replace(const std::filesystem::path& path);

// Whether `name` is the name of a temporary file that replacing `fileName` makes beside it.
bool is_temporary_for(std::string_view name, std::string_view fileName);

// Removes the temporary files that a write which never finished (the process was killed) left
// beside the file. Nothing else is touched; failures are ignored.
void remove_leftover_temporaries(const std::filesystem::path& path);

}  // namespace kestrune::store
