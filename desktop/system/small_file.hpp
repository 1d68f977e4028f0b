#pragma once
// A small file read whole, as files the program did not write itself are read: opened without
// waiting (a named pipe with no writer would hold the caller forever), read only when it is a
// regular file, and never past a size bound checked on the opened file.
#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>

namespace kestrune::system {

// The file's bytes; else "cannot read `<path>`: <why>", "`<path>` is not a file" or
// "`<path>` is larger than <largest> bytes".
std::expected<std::string, std::string> read_small_file(const std::filesystem::path& path, std::size_t largest);

}  // namespace kestrune::system
