#pragma once
// Unpacking an update archive (a gzip-compressed tar with one top folder) into a folder, so that
// nothing lands outside it: no absolute or ".." names, no link that leads out, nothing written
// through a link, no device or other special files. The top folder's own name is not used.
#include <expected>
#include <filesystem>
#include <string>

#include "groups/updater/download/archive_source.hpp"

namespace kestrune::updater {

// `folder` must exist. On failure the folder may hold part of the archive; the caller removes it.
std::expected<void, std::string> extract_update_archive(const ArchiveSource& archive,
                                                        const std::filesystem::path& folder);

}  // namespace kestrune::updater
