#pragma once
// Reading a file write's request headers: the path travels percent-encoded in "path" (or as a
// "file:" URL), the write options as JSON text in "options".
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "groups/fs/scope_folders.hpp"

namespace kestrune::fs {

struct WriteOptions {
  bool append = false;
  bool create = true;
  bool createNew = false;
  // Permission bits of a file the write creates, less the process's file-creation mask.
  std::uint32_t mode = 0666;
  // A folder variable ("$APPDATA") that a relative path is taken from.
  std::optional<std::string> baseDir{};

  bool operator==(const WriteOptions&) const = default;
};

// The path of the header: "missing file path" without one; percent-decoded, where a "%" that
// does not start two hex digits stands for itself; "path is not a valid UTF-8" when the bytes
// are not; a "file:" URL is turned into its path.
std::expected<std::filesystem::path, std::string> path_from_header(const std::optional<std::string>& header);

// The options of the header. Absent, not readable as a header text (characters outside
// visible ASCII and tab), or not JSON of the write options (the page's "undefined"): the
// defaults. Null members keep their defaults.
WriteOptions options_from_header(const std::optional<std::string>& header);

// The path taken from the options' base folder, when there is one; an absolute path is kept.
std::expected<std::filesystem::path, std::string> with_base_folder(const std::filesystem::path& path,
                                                                   const WriteOptions& options,
                                                                   const ScopeFolders& folders);

}  // namespace kestrune::fs
