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
// `target` is the place the scope judged: its folder is reached one component at a time
// without following a link, so a folder on the way that was swapped for a link since fails
// the write instead of taking it elsewhere. Only regular files are written; the target is
// opened without waiting (a pipe put in its place is refused, it never holds the writer).
//
// A plain write (no appending, no exclusive creation) to a name that is free goes to a new file
// beside the target, which then takes the target's place, so a write that fails part-way
// leaves nothing behind. An existing file is replaced the same way when the folder allows a new
// entry, the file has no other name (hard link) and the replacement can keep its owner and
// group, and takes its permission bits; otherwise it is written in place: over its old content,
// cut to length only after the last byte, and flushed. Appending and exclusive creation are
// written in place. A symbolic link at `target` is never followed.
std::expected<void, std::string> write_file(const std::filesystem::path& target, std::string_view shown,
                                            std::span<const std::uint8_t> bytes, const WriteOptions& options);

}  // namespace kestrune::fs
