#pragma once
// The store's fast reader: JSON text read once by the SIMD parser, no deeper than a store holds,
// and each value written straight into its file form, with no tree between. Text the SIMD
// parser does not take (numbers past 64 bits, anything invalid or deeper) is left to the JSON
// library's reader, whose verdict and error texts stand.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "groups/store/store_entries.hpp"

namespace simdjson::dom {
class parser;
}

namespace kestrune::store {

// What a `set` call carries.
struct SetArguments {
  std::uint32_t rid = 0;
  std::string key;
  SharedValue value;
};

// The bytes the fast reader needs after a text to read it in place; a text with less room after
// it is copied once to get it.
inline constexpr std::size_t kFastReadingRoom = 64;

// The entries of a store file's text; none when it is not one object the fast road takes.
// The text may grow a few bytes of room at its end (not part of it).
std::optional<SharedEntries> read_file_entries_fast(std::string& text);

class SetBodyReader {
 public:
  SetBodyReader();
  ~SetBodyReader();

  // `rid`, `key` and `value` of a set's body (a missing value is null); none when the body is
  // anything but an object whose `rid` is an unsigned 32-bit whole number and whose `key` is a
  // string, so that the usual reading of arguments gives its usual error texts.
  std::optional<SetArguments> read(std::string& body);

 private:
  // One parser, its buffers kept from call to call at the size of the largest text; the group
  // reads its calls' bodies one at a time, in the order they arrived, so one is enough.
  std::mutex m_mutex;
  std::unique_ptr<simdjson::dom::parser> m_parser;
};

}  // namespace kestrune::store
