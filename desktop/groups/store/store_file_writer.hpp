#pragma once
// The text of a store's file: its entries as one JSON object, two spaces per level, the keys of
// nested objects in byte order, no line feed at the end. Integers are written back digit for
// digit and every other number in the fewest digits that read back as the same double.
//
// The form is written once, here, over any source of parsed JSON: a `FileFormSource<Value>`
// tells a value's kind and hands its parts over, and `append_file_value` does the rest. The
// store has two sources (the JSON library's tree, for text only its own parser takes, and the
// SIMD parser's document), and both give the same bytes.
#include <charconv>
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

// A double in the file's notation ("0.0", "12.5", "3.0", "1e-6", "1e+21", "null").
void append_double(std::string& out, double value);
// A string in double quotes with the file's escapes.
void append_string(std::string& out, std::string_view text);

// A value's compact JSON text, for answers and events: its file form without the layout (the
// white space outside strings). Appended to `out`.
void append_compact(std::string& out, std::string_view fileText);

inline void append_indent(std::string& out, int depth) {
  out.append(static_cast<std::size_t>(depth) * 2, ' ');
}

template <class Integer>
void append_integer(std::string& out, Integer value) {
  char digits[24];
  auto done = std::to_chars(digits, digits + sizeof digits, value);
  out.append(digits, done.ptr);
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

// One JSON value in the file's form, as it stands `depth` levels deep; appended to `out`.
template <class Value>
void append_file_value(std::string& out, const Value& value, int depth) {
  using Source = FileFormSource<Value>;
  switch (Source::kind(value)) {
    case ValueKind::Object: {
      if (depth >= kDeepestFileLevel) throw std::length_error("a value nests deeper than the file may");
      bool first = true;
      Source::for_each_member(value, [&](std::string_view key, const auto& member) {
        out.append(first ? "{\n" : ",\n");
        first = false;
        append_indent(out, depth + 1);
        append_string(out, key);
        out.append(": ");
        append_file_value(out, member, depth + 1);
      });
      if (first) {
        out.append("{}");
        return;
      }
      out.push_back('\n');
      append_indent(out, depth);
      out.push_back('}');
      return;
    }
    case ValueKind::Array: {
      if (depth >= kDeepestFileLevel) throw std::length_error("a value nests deeper than the file may");
      bool first = true;
      Source::for_each_element(value, [&](const auto& element) {
        out.append(first ? "[\n" : ",\n");
        first = false;
        append_indent(out, depth + 1);
        append_file_value(out, element, depth + 1);
      });
      if (first) {
        out.append("[]");
        return;
      }
      out.push_back('\n');
      append_indent(out, depth);
      out.push_back(']');
      return;
    }
    case ValueKind::String:
      append_string(out, Source::string(value));
      return;
    case ValueKind::Boolean:
      out.append(Source::boolean(value) ? "true" : "false");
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
      out.append("null");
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

// The text of `value` in the file's form one level deep, as an entry of the file's object.
// `expectedSize`, when known, spares the text's growth (a whole inventory is megabytes).
template <class Value>
std::string entry_file_text(const Value& value, std::size_t expectedSize = 0) {
  std::string out;
  out.reserve(expectedSize);
  append_file_value(out, value, 1);
  return out;
}

// A JSON value as a store holds it.
inline SharedValue stored_value(const Json& value) {
  return std::make_shared<const StoredValue>(StoredValue{entry_file_text(value)});
}

}  // namespace kestrune::store
