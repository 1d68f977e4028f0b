#include "groups/fs/write_request.hpp"

#include <limits>

#include <nlohmann/json.hpp>

#include "src/lib/percent_decode.hpp"

namespace kestrune::fs {

namespace {

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool valid_utf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead < 0x80) {
      ++i;
      continue;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    } else {
      return false;
    }
    if (i + length > text.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if (next < (k == 1 ? low : 0x80) || next > (k == 1 ? high : 0xBF)) return false;
    }
    i += length;
  }
  return true;
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// The local path of a "file:" URL: its host must be empty or "localhost", its path absolute;
// a query or fragment is not part of the path, and the path's own percent-encoding is undone.
std::expected<std::filesystem::path, std::string> path_of_file_url(std::string_view url) {
  std::string_view rest = url.substr(5);
  rest = rest.substr(0, std::min(rest.find_first_of("?#"), rest.size()));
  if (rest.starts_with("//")) {
    rest.remove_prefix(2);
    const std::size_t slash = std::min(rest.find('/'), rest.size());
    const std::string_view host = rest.substr(0, slash);
    if (!host.empty() && !equals_ignoring_case(host, "localhost")) {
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
  if (!valid_utf8(text)) return std::unexpected(std::string("path is not a valid UTF-8"));
  if (text.size() >= 5 && equals_ignoring_case(std::string_view(text).substr(0, 5), "file:")) {
    return path_of_file_url(text);
  }
  return std::filesystem::path(std::move(text));
}

WriteOptions options_from_header(const std::optional<std::string>& header) {
  const WriteOptions defaults;
  if (!header) return defaults;
  for (char c : *header) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte != '\t' && (byte < 0x20 || byte > 0x7E)) return defaults;
  }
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
  return readable ? options : defaults;
}

std::expected<std::filesystem::path, std::string> with_base_folder(const std::filesystem::path& path,
                                                                   const WriteOptions& options,
                                                                   const ScopeFolders& folders) {
  if (!options.baseDir) return path;
  std::string_view name = *options.baseDir;
  if (name.starts_with('$')) name.remove_prefix(1);
  auto folder = folders.folder(name);
  if (!folder) return std::unexpected("unknown base folder: " + *options.baseDir);
  return *folder / path;
}

}  // namespace kestrune::fs
