#include "groups/store/simd_value_reader.hpp"

#include <simdjson.h>

#include <limits>

#include "groups/store/simd_file_form.hpp"
#include "groups/store/store_file_reader.hpp"

namespace kestrune::store {
namespace {

using simdjson::dom::element;
using simdjson::dom::element_type;

static_assert(kFastReadingRoom >= simdjson::SIMDJSON_PADDING);

// The text with the parser's room after it, made in place when the string has too little.
simdjson::padded_string_view padded(std::string& text) {
  if (text.capacity() < text.size() + simdjson::SIMDJSON_PADDING)
    text.reserve(text.size() + kFastReadingRoom);
  return simdjson::padded_string_view(text.data(), text.size(), text.capacity());
}

template <class Room>
SharedValue stored(const element& value, Room&& room) {
  return std::make_shared<const StoredValue>(StoredValue{entry_file_text(value, std::forward<Room>(room))});
}

// The parser counts a value inside the deepest container as a level of its own, so this refuses
// a little more than the store's limit; what it refuses, the JSON library's reader judges.
std::unique_ptr<simdjson::dom::parser> bounded_parser() {
  auto parser = std::make_unique<simdjson::dom::parser>();
  if (parser->allocate(simdjson::dom::MINIMAL_DOCUMENT_CAPACITY, kMaxStoreDepth) != simdjson::SUCCESS)
    return nullptr;
  return parser;
}

}  // namespace

std::optional<SharedEntries> read_file_entries_fast(std::string& text) {
  // A parser of its own: read once at the start, its buffers (several times the file's size)
  // are given back at once.
  auto parser = bounded_parser();
  element root;
  if (!parser || parser->parse(padded(text)).get(root) != simdjson::SUCCESS ||
      root.type() != element_type::OBJECT) {
    return std::nullopt;
  }
  SharedEntries entries;
  simdjson::dom::object members(root);
  if (members.size() == 1) {
    // The page's file has one entry, whose form is about as long as the file.
    for (auto [key, value] : members) entries.emplace(std::string(key), stored(value, text.size()));
    return entries;
  }
  std::string room;
  for (auto [key, value] : members) {
    // A later member of the same key replaces an earlier one. A file the store wrote has its
    // keys in order, so each goes in at the end without a search.
    entries.insert_or_assign(entries.end(), std::string(key), stored(value, room));
  }
  return entries;
}

SetBodyReader::SetBodyReader() : m_parser(bounded_parser()) {}
SetBodyReader::~SetBodyReader() = default;

std::optional<SetArguments> SetBodyReader::read(std::string& body) {
  std::lock_guard lock(m_mutex);
  element root;
  if (!m_parser || m_parser->parse(padded(body)).get(root) != simdjson::SUCCESS ||
      root.type() != element_type::OBJECT) {
    return std::nullopt;
  }
  std::optional<element> rid, key, value;
  // Of a member given twice the last stands, as when the body is read as a tree.
  for (auto [name, member] : simdjson::dom::object(root)) {
    if (name == "rid") rid = member;
    if (name == "key") key = member;
    if (name == "value") value = member;
  }
  if (!rid || !key || key->type() != element_type::STRING) return std::nullopt;
  constexpr std::uint64_t kLargest = std::numeric_limits<std::uint32_t>::max();
  std::uint64_t id = 0;
  if (rid->type() == element_type::INT64 && std::int64_t(*rid) >= 0) {
    id = static_cast<std::uint64_t>(std::int64_t(*rid));
  } else if (rid->type() == element_type::UINT64) {
    id = std::uint64_t(*rid);
  } else {
    return std::nullopt;
  }
  if (id > kLargest) return std::nullopt;
  SetArguments arguments;
  arguments.rid = static_cast<std::uint32_t>(id);
  arguments.key = std::string(std::string_view(*key));
  // The form's layout makes a page's value about half as long again as its compact text; room
  // for twice that keeps the text from growing (and being copied) on the way.
  arguments.value =
      value ? stored(*value, body.size() * 2) : std::make_shared<const StoredValue>(StoredValue{"null"});
  return arguments;
}

}  // namespace kestrune::store
