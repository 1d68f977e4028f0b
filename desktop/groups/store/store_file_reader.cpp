#include "groups/store/store_file_reader.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <system_error>

#include "groups/store/simd_value_reader.hpp"
#include "groups/store/store_file_writer.hpp"
#include "system/error_text.hpp"
#include "system/unique_fd.hpp"

namespace kestrune::store {

using system::UniqueFd;
namespace {

std::string unread(const std::filesystem::path& path, std::string_view cause) {
  std::string text(kUnreadFilePrefix);
  text.append(path.native());
  text.append(": ");
  text.append(cause);
  return text;
}

// Line and column (both from 1, the column in bytes) of the byte at `offset`.
std::string position_of(std::string_view text, std::size_t offset) {
  offset = std::min(offset, text.size());
  std::size_t line = 1;
  std::size_t lineStart = 0;
  for (std::size_t i = 0; i < offset; ++i) {
    if (text[i] == '\n') {
      ++line;
      lineStart = i + 1;
    }
  }
  return "line " + std::to_string(line) + ", column " + std::to_string(offset - lineStart + 1);
}

std::string_view kind_of(const Json& value) {
  switch (value.type()) {
    case Json::value_t::array:
      return "an array";
    case Json::value_t::string:
      return "a string";
    case Json::value_t::boolean:
      return "a boolean";
    case Json::value_t::null:
      return "null";
    default:
      return "a number";
  }
}

std::string system_text(int code) { return system::error_text(code); }

// What a path that is not a regular file holds, for the page's error text.
std::string not_a_regular_file(mode_t mode) {
  if (S_ISDIR(mode)) return system_text(EISDIR);
  std::string_view kind = "a special file";
  if (S_ISFIFO(mode)) kind = "a named pipe";
  if (S_ISCHR(mode)) kind = "a character device";
  if (S_ISBLK(mode)) kind = "a block device";
  if (S_ISSOCK(mode)) kind = "a socket";
  return "not a regular file (" + std::string(kind) + ")";
}

// Thrown by the parser's callback past the deepest nesting taken.
struct TooDeep {};

// A reader of the JSON library's events that keeps nothing but where the text was refused: the
// library's error for a number past the largest double tells no place of its own.
struct RefusedAt {
  std::size_t byte = 0;
  bool null() { return true; }
  bool boolean(bool) { return true; }
  bool number_integer(Json::number_integer_t) { return true; }
  bool number_unsigned(Json::number_unsigned_t) { return true; }
  bool number_float(Json::number_float_t, const std::string&) { return true; }
  bool string(std::string&) { return true; }
  bool binary(Json::binary_t&) { return true; }
  bool start_object(std::size_t) { return true; }
  bool key(std::string&) { return true; }
  bool end_object() { return true; }
  bool start_array(std::size_t) { return true; }
  bool end_array() { return true; }
  // `position` counts the bytes read, the refused token's last among them.
  bool parse_error(std::size_t position, const std::string& token, const Json::exception&) {
    byte = position - std::min(position, token.size());
    return false;
  }
};

}  // namespace

std::expected<StoreEntries, std::string> parse_store_text(std::string_view text) {
  if (text.empty()) return std::unexpected(std::string("the file is empty"));
  Json parsed;
  try {
    // The callback sees every value with the count of containers around it; stopping at the
    // first one too deep keeps a hostile file from costing more than its first levels.
    parsed = Json::parse(text.begin(), text.end(), [](int depth, Json::parse_event_t event, Json&) {
      if ((event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start) &&
          depth >= static_cast<int>(kMaxStoreDepth)) {
        throw TooDeep{};
      }
      return true;
    });
  } catch (const TooDeep&) {
    return std::unexpected("it nests deeper than " + std::to_string(kMaxStoreDepth) + " levels");
  } catch (const Json::parse_error& error) {
    // The library's own message quotes the bytes it read, which may not be valid UTF-8, so the
    // page gets the place instead.
    if (error.byte >= text.size() + 1 || error.byte == 0) {
      return std::unexpected("the JSON text ends before it is complete (" + position_of(text, text.size()) +
                             ")");
    }
    return std::unexpected("not valid JSON at " + position_of(text, error.byte - 1));
  } catch (const Json::out_of_range&) {
    RefusedAt refused;
    (void)Json::sax_parse(text.begin(), text.end(), &refused);
    return std::unexpected("a number out of range at " + position_of(text, refused.byte));
  }
  // The library's reader takes a NUL byte outside a string for the end of the text, and would
  // drop whatever follows it; the text must end with its value and white space.
  if (const std::size_t nul = text.find('\0'); nul != std::string_view::npos) {
    return std::unexpected("not valid JSON at " + position_of(text, nul));
  }
  if (!parsed.is_object()) {
    return std::unexpected("it holds " + std::string(kind_of(parsed)) + ", not a JSON object");
  }
  StoreEntries entries;
  for (auto& [key, value] : parsed.items()) entries.emplace(key, std::move(value));
  return entries;
}

namespace {

// The file's whole text; none when there is no entry at all at the path (a first run).
std::expected<std::optional<std::string>, std::string> read_store_text(const std::filesystem::path& path) {
  // Opening does not wait (a named pipe with no writer would hold the caller forever), and only
  // a regular file is read: a device such as /dev/zero never ends.
  UniqueFd file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!file) {
    const int code = errno;
    // Only a path with no entry at all is a first run. A link whose target is missing (a disk
    // that is not mounted) is a file that could not be read, and must never be written over.
    struct stat entry {};
    if (code == ENOENT && ::lstat(path.c_str(), &entry) != 0 && errno == ENOENT) return std::nullopt;
    std::string cause = system_text(code);
    if (code == ENOENT && S_ISLNK(entry.st_mode)) {
      std::error_code ignored;
      cause += " (the link points to " + std::filesystem::read_symlink(path, ignored).native() + ")";
    }
    return std::unexpected(unread(path, cause));
  }
  struct stat info {};
  if (::fstat(file.get(), &info) != 0) return std::unexpected(unread(path, system_text(errno)));
  if (!S_ISREG(info.st_mode)) return std::unexpected(unread(path, not_a_regular_file(info.st_mode)));
  std::string text;
  // Room for the SIMD reader's padding after the text, so that it reads the text in place.
  text.reserve(static_cast<std::size_t>(info.st_size) + kFastReadingRoom);
  char chunk[65536];
  for (;;) {
    ssize_t got = ::read(file.get(), chunk, sizeof chunk);
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(unread(path, system_text(errno)));
    }
    if (got == 0) break;
    text.append(chunk, static_cast<std::size_t>(got));
  }
  return text;
}

}  // namespace

std::expected<StoreEntries, std::string> read_store_file(const std::filesystem::path& path) {
  auto text = read_store_text(path);
  if (!text) return std::unexpected(text.error());
  if (!*text) return StoreEntries{};
  auto entries = parse_store_text(**text);
  if (!entries) return std::unexpected(unread(path, entries.error()));
  return entries;
}

std::expected<SharedEntries, std::string> load_store_file(const std::filesystem::path& path) {
  auto text = read_store_text(path);
  if (!text) return std::unexpected(text.error());
  if (!*text) return SharedEntries{};
  if (auto fast = read_file_entries_fast(**text)) return std::move(*fast);
  // What the fast reader does not take, the JSON library judges, with the texts the page knows.
  auto entries = parse_store_text(**text);
  if (!entries) return std::unexpected(unread(path, entries.error()));
  SharedEntries held;
  for (const auto& [key, value] : *entries) held.emplace(key, stored_value(value));
  return held;
}

}  // namespace kestrune::store
