#pragma once
// Reading a store's file: a missing file is a store without entries; a file that exists must
// hold one JSON object (white space around it allowed, nothing else) of regular text, no deeper
// than a call's body may be, whose members become the entries, a later member of the same key
// replacing an earlier one.
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "groups/store/store_entries.hpp"
#include "shell/call_wire.hpp"

namespace kestrune::store {

// The entries as the store holds them, or the text the page sees when the file exists but could
// not be read or parsed: it names the file and the cause, and says the file was left as it
// was. The SIMD reader takes the text when it can; otherwise the JSON library's reader does.
std::expected<SharedEntries, std::string> load_store_file(const std::filesystem::path& path);

// The same read as JSON values, by the JSON library's reader alone.
std::expected<StoreEntries, std::string> read_store_file(const std::filesystem::path& path);

// The entries held in a file's text, or why the text is not one JSON object.
std::expected<StoreEntries, std::string> parse_store_text(std::string_view text);

// The deepest nesting a store's file may hold, its outer object counted: the same bound as a
// call's body, so whatever a set stores can be read back, and nothing deeper is ever held.
inline constexpr std::size_t kMaxStoreDepth = wickmere::kMaxJsonDepth;

inline constexpr std::string_view kUnreadFilePrefix =
    "the saved file could not be read and was left untouched: ";

}  // namespace kestrune::store
