#pragma once
// Writing bytes to a file as the write options say, with the error texts the page sees.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "groups/fs/write_request.hpp"

namespace kestrune::fs {

// Writes `bytes` unchanged to `target`; `shown` is the path as the caller gave it, for the
// error texts ("failed to open file at path: …", "failed to write bytes to file at path: …").
//
// A plain write (no appending, no exclusive creation) to a regular file or to a name that is
// free goes to a new file beside the target, which then takes the target's place: a write that
// fails part-way leaves the file the user had as it was. The replacement keeps the old file's
// permission bits (and its owner and group where the process may set them). Appending,
// exclusive creation and files that are not regular files (a device, a pipe) are written in
// place. A symbolic link at `target` is never followed into a file that was not checked.
std::expected<void, std::string> write_file(const std::filesystem::path& target, std::string_view shown,
                                            std::span<const std::uint8_t> bytes, const WriteOptions& options);

}  // namespace kestrune::fs
