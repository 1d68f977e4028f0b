#pragma once
// The text of a store's file: its entries as one JSON object, two spaces per level, the keys of
// nested objects in byte order, no line feed at the end. Integers are written back digit for
// digit and every other number in the fewest digits that read back as the same double.
//
// The form is written once, here, over any source of parsed JSON: a `FileFormSource<Value>`
// tells a value's kind and hands its parts over, and `append_file_value` does the rest. The
// store has two sources (the JSON library's tree, for text only its own parser takes, and the
// SIMD parser's document), and both give the same bytes.
#include <algorithm>
#include <charconv>
#include <cstring>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "groups/store/store_entries.hpp"

namespace kestrune::store {

// Frames the entries, each value already in its file form: the whole file's text.
std::string store_file_text(const SharedEntries& entries);
// The same for entries held as JSON values.
std::string store_file_text(const StoreEntries& entries);

// The text a form is written into: a string grown in large steps and written at a cursor, so
// that each of the form's many small pieces (a comma, an indent, a key) is a copy, not a call
// that checks and grows the string. The string has its final length once this is gone.
class FormText {
 public:
  explicit FormText(std::string& text) : m_text(text), m_used(text.size()) {}
  FormText(const FormText&) = delete;
  FormText& operator=(const FormText&) = delete;
  ~FormText() { m_text.resize(m_used); }

  [[gnu::always_inline]] void put(char c) {
    *room(1) = c;
    ++m_used;
  }
  [[gnu::always_inline]] void put(std::string_view piece) {
    if (piece.empty()) return;
    std::memcpy(room(piece.size()), piece.data(), piece.size());
    m_used += piece.size();
  }
  void spaces(std::size_t count) {
    std::memset(room(count), ' ', count);
    m_used += count;
  }
  // Room for `count` bytes at the cursor; `advance` then moves past those written.
  [[gnu::always_inline]] char* room(std::size_t count) {
    if (m_text.size() - m_used < count) grow(count);
    return m_text.data() + m_used;
  }
  void advance(std::size_t count) { m_used += count; }

 private:
  // In steps of 64 KiB, but never past the room reserved beforehand while what is asked for
  // fits in it: the text is not moved for a step it does not need. The new room is left as it
  // is rather than filled: it is written before the cursor passes it, and cut off at the end.
  void grow(std::size_t count) {
    std::size_t size = m_used + std::max<std::size_t>(count, 64 << 10);
    if (size > m_text.capacity() && m_used + count <= m_text.capacity()) size = m_text.capacity();
    m_text.resize_and_overwrite(size, [](char*, std::size_t length) { return length; });
  }

  std::string& m_text;
  std::size_t m_used;
};

// A double in the file's notation ("0.0", "12.5", "3.0", "1e-6", "1e+21", "null").
void append_double(FormText& out, double value);
// A string in double quotes with the file's escapes.
void append_string(FormText& out, std::string_view text);
inline void append_double(std::string& out, double value) {
  FormText form(out);
  append_double(form, value);
}
inline void append_string(std::string& out, std::string_view text) {
  FormText form(out);
  append_string(form, text);
}

// A value's compact JSON text, for answers and events: its file form without the layout (the
// white space outside strings). Appended to `out`.
void append_compact(std::string& out, std::string_view fileText);

inline void append_indent(FormText& out, int depth) { out.spaces(static_cast<std::size_t>(depth) * 2); }

template <class Integer>
void append_integer(FormText& out, Integer value) {
  char* at = out.room(24);
  out.advance(static_cast<std::size_t>(std::to_chars(at, at + 24, value).ptr - at));
}

enum class ValueKind { Null, Boolean, Integer, Unsigned, Double, String, Array, Object };

// Specialised for each source of values: kind, the scalar readers, and the visits of an array's
// elements in order and of an object's members in the byte order of their keys, a key given
// more than once visited once, with its last value.
template <class Value>
struct FileFormSource;

// The deepest nesting written; the readers of values never take a deeper one, so this only
// keeps a fault elsewhere from turning into unbounded recursion here.
inline constexpr int kDeepestFileLevel = 256;

// The end of an object or array opened `depth` levels deep: "{}" or "[]" when it held nothing,
// else its closing bracket on a line of its own.
inline void end_container(FormText& out, bool empty, int depth, char close) {
  if (empty) {
    out.put(close == '}' ? std::string_view("{}") : std::string_view("[]"));
    return;
  }
  out.put('\n');
  append_indent(out, depth);
  out.put(close);
}

// One JSON value in the file's form, as it stands `depth` levels deep; appended to `out`.
template <class Value>
void append_file_value(FormText& out, const Value& value, int depth) {
  using Source = FileFormSource<Value>;
  switch (Source::kind(value)) {
    case ValueKind::Object: {
      if (depth >= kDeepestFileLevel) throw std::length_error("a value nests deeper than the file may");
      bool first = true;
      Source::for_each_member(value, [&](std::string_view key, const auto& member) {
        out.put(first ? std::string_view("{\n") : std::string_view(",\n"));
        first = false;
        append_indent(out, depth + 1);
        append_string(out, key);
        out.put(": ");
        append_file_value(out, member, depth + 1);
      });
      end_container(out, first, depth, '}');
      return;
    }
    case ValueKind::Array: {
      if (depth >= kDeepestFileLevel) throw std::length_error("a value nests deeper than the file may");
      bool first = true;
      Source::for_each_element(value, [&](const auto& element) {
        out.put(first ? std::string_view("[\n") : std::string_view(",\n"));
        first = false;
        append_indent(out, depth + 1);
        append_file_value(out, element, depth + 1);
      });
      end_container(out, first, depth, ']');
      return;
    }
    case ValueKind::String:
      append_string(out, Source::string(value));
      return;
    case ValueKind::Boolean:
      out.put(Source::boolean(value) ? std::string_view("true") : std::string_view("false"));
      return;
    case ValueKind::Integer:
      append_integer(out, Source::integer(value));
      return;
    case ValueKind::Unsigned:
      append_integer(out, Source::unsigned_integer(value));
      return;
    case ValueKind::Double:
      append_double(out, Source::floating(value));
      return;
    case ValueKind::Null:
      out.put("null");
      return;
  }
}

// The JSON library's tree. Its objects keep their members in a map over std::string, whose
// order is the order of the keys' bytes, a later member of the same key having replaced an
// earlier one when the text was read.
template <>
struct FileFormSource<Json> {
  static ValueKind kind(const Json& value) {
    switch (value.type()) {
      case Json::value_t::object:
        return ValueKind::Object;
      case Json::value_t::array:
        return ValueKind::Array;
      case Json::value_t::string:
        return ValueKind::String;
      case Json::value_t::boolean:
        return ValueKind::Boolean;
      case Json::value_t::number_integer:
        return ValueKind::Integer;
      case Json::value_t::number_unsigned:
        return ValueKind::Unsigned;
      case Json::value_t::number_float:
        return ValueKind::Double;
      default:
        return ValueKind::Null;
    }
  }
  static std::string_view string(const Json& value) { return value.get_ref<const std::string&>(); }
  static bool boolean(const Json& value) { return value.get<bool>(); }
  static std::int64_t integer(const Json& value) { return value.get<std::int64_t>(); }
  static std::uint64_t unsigned_integer(const Json& value) { return value.get<std::uint64_t>(); }
  static double floating(const Json& value) { return value.get<double>(); }
  template <class Visit>
  static void for_each_element(const Json& value, Visit&& visit) {
    for (const Json& element : value.get_ref<const Json::array_t&>()) visit(element);
  }
  template <class Visit>
  static void for_each_member(const Json& value, Visit&& visit) {
    for (const auto& [key, member] : value.get_ref<const Json::object_t&>()) visit(key, member);
  }
};

// The text of `value` in the file's form one level deep, as an entry of the file's object,
// exactly as long as it is. A store keeps the text for the whole run, so room left over from
// writing it would be kept as long: a small value's text grows in one step of 64 KiB, and a
// file of many small values would hold 64 KiB for each. `expectedSize`, when known, spares the
// text's growth (a whole inventory is megabytes); what it overshoots is cut off as well.
template <class Value>
std::string entry_file_text(const Value& value, std::size_t expectedSize = 0) {
  std::string out;
  out.reserve(expectedSize);
  {
    FormText form(out);
    append_file_value(form, value, 1);
  }
  out.shrink_to_fit();
  return out;
}

// The same for one of many values: written first into `room`, whose capacity stays for the
// next value, then copied out at its length, so that each value costs one allocation of its
// own size (none for a text short enough to stand inside the string).
template <class Value>
std::string entry_file_text(const Value& value, std::string& room) {
  room.clear();
  {
    FormText form(room);
    append_file_value(form, value, 1);
  }
  return std::string(room);  // a copy: the room stays
}

// A JSON value as a store holds it.
inline SharedValue stored_value(const Json& value) {
  return std::make_shared<const StoredValue>(StoredValue{entry_file_text(value)});
}

}  // namespace kestrune::store
