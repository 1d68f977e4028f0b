/*
 * Turns a write's "path" and "options" header texts into a path and WriteOptions, then applies a
 * base folder variable to the path. path_from_header decodes and checks the text and passes
 * "file:" URLs on to path_of_file_url. options_from_header never fails and falls back to the
 * defaults.
 */
#include "groups/fs/write_request.hpp"

#include <limits>

#include <nlohmann/json.hpp>

#include "text/ascii_case.hpp"
#include "text/percent_decode.hpp"
#include "text/utf8.hpp"

namespace kestrune::fs {

namespace {

// The local path of a "file:" URL: its host must be empty or "localhost", its path absolute;
// a query or fragment is not part of the path, and the path's own percent-encoding is undone.
std::expected<std::filesystem::path, std::string> path_of_file_url(std::string_view url) {
  std::string_view rest = url.substr(5);
  rest = rest.substr(0, std::min(rest.find_first_of("?#"), rest.size()));
  if (rest.starts_with("//")) {
    rest.remove_prefix(2);
    const std::size_t slash = std::min(rest.find('/'), rest.size());
    const std::string_view host = rest.substr(0, slash);
    if (!host.empty() && !equal_ignoring_ascii_case(host, "localhost")) {
      return std::unexpected("the file URL " + std::string(url) + " does not name a local path");
    }
    rest.remove_prefix(slash);
  }
  if (!rest.starts_with('/')) {
    return std::unexpected("the file URL " + std::string(url) + " does not name a local path");
  }
  return std::filesystem::path(percent_decode(rest));
}

}  // namespace

std::expected<std::filesystem::path, std::string> path_from_header(const std::optional<std::string>& header) {
  if (!header) return std::unexpected(std::string("missing file path"));
  std::string text = percent_decode(*header);
  // The check runs on the decoded bytes, so "%FF" is refused here.
  if (!is_utf8(text)) return std::unexpected(std::string("path is not a valid UTF-8"));
  if (text.size() >= 5 && equal_ignoring_ascii_case(std::string_view(text).substr(0, 5), "file:")) {
    return path_of_file_url(text);
  }
  return std::filesystem::path(std::move(text));
}

WriteOptions options_from_header(const std::optional<std::string>& header) {
  const WriteOptions defaults;
  if (!header) return defaults;
  for (char c : *header) {
    const auto byte = static_cast<unsigned char>(c);
    // Any byte outside visible ASCII other than tab, non-ASCII UTF-8 included, gives the defaults
    // before any parsing.
    if (byte != '\t' && (byte < 0x20 || byte > 0x7E)) return defaults;
  }
  // Bad JSON parses to a discarded value, which is not an object, so "undefined" also gives the
  // defaults.
  const auto json = nlohmann::json::parse(*header, nullptr, /*allow_exceptions=*/false);
  if (!json.is_object()) return defaults;

  WriteOptions options;
  bool readable = true;
  auto flag = [&](const char* name, bool& into) {
    auto found = json.find(name);
    if (found == json.end() || found->is_null()) return;
    if (found->is_boolean()) {
      into = found->get<bool>();
    } else {
      readable = false;
    }
  };
  flag("append", options.append);
  flag("create", options.create);
  flag("createNew", options.createNew);
  if (auto mode = json.find("mode"); mode != json.end() && !mode->is_null()) {
    // A negative, fractional or wider than 32-bit mode makes the options unreadable.
    if (mode->is_number_unsigned() &&
        mode->get<std::uint64_t>() <= std::numeric_limits<std::uint32_t>::max()) {
      options.mode = static_cast<std::uint32_t>(mode->get<std::uint64_t>());
    } else {
      readable = false;
    }
  }
  if (auto base = json.find("baseDir"); base != json.end() && !base->is_null()) {
    if (base->is_string()) {
      options.baseDir = base->get<std::string>();
    } else {
      readable = false;
    }
  }
  // One member of the wrong type discards every member: {"append":true,"mode":"644"} gives the
  // defaults, so append is false too.
  return readable ? options : defaults;
}

std::expected<std::filesystem::path, std::string> with_base_folder(const std::filesystem::path& path,
                                                                   const WriteOptions& options,
                                                                   const ScopeFolders& folders) {
  if (!options.baseDir) return path;
  std::string_view name = *options.baseDir;
  // "APPDATA" and "$APPDATA" name the same folder.
  if (name.starts_with('$')) name.remove_prefix(1);
  auto folder = folders.folder(name);
  if (!folder) return std::unexpected("unknown base folder: " + *options.baseDir);
  // The filesystem "/" operator keeps an absolute right side as it is, so only relative paths get
  // the folder in front: "a/b.txt" becomes <folder>/a/b.txt.
  return *folder / path;
}

}  // namespace kestrune::fs
