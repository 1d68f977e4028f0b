#include "groups/store/store_file_reader.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "groups/store/unique_fd.hpp"

namespace kestrune::store {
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

}  // namespace

std::expected<StoreEntries, std::string> parse_store_text(std::string_view text) {
  if (text.empty()) return std::unexpected(std::string("the file is empty"));
  Json parsed;
  try {
    parsed = Json::parse(text.begin(), text.end());
  } catch (const Json::parse_error& error) {
    // The library's own message quotes the bytes it read, which may not be valid UTF-8, so the
    // page gets the place instead.
    if (error.byte >= text.size() + 1 || error.byte == 0) {
      return std::unexpected("the JSON text ends before it is complete (" + position_of(text, text.size()) +
                             ")");
    }
    return std::unexpected("not valid JSON at " + position_of(text, error.byte - 1));
  }
  if (!parsed.is_object()) {
    return std::unexpected("it holds " + std::string(kind_of(parsed)) + ", not a JSON object");
  }
  StoreEntries entries;
  for (auto& [key, value] : parsed.items()) entries.emplace(key, std::move(value));
  return entries;
}

std::expected<StoreEntries, std::string> read_store_file(const std::filesystem::path& path) {
  UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file) {
    if (errno == ENOENT) return StoreEntries{};
    return std::unexpected(unread(path, std::system_category().message(errno)));
  }
  std::string text;
  char chunk[65536];
  for (;;) {
    ssize_t got = ::read(file.get(), chunk, sizeof chunk);
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(unread(path, std::system_category().message(errno)));
    }
    if (got == 0) break;
    text.append(chunk, static_cast<std::size_t>(got));
  }
  auto entries = parse_store_text(text);
  if (!entries) return std::unexpected(unread(path, entries.error()));
  return entries;
}

}  // namespace kestrune::store
