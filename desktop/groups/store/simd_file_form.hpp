#pragma once
// The SIMD parser's document as a source of the file's form (see store_file_writer.hpp). Its
// objects keep their members as the text gave them, so they are put in the byte order of their
// keys here, a key given more than once taking its last value, as the JSON library does.
#include <simdjson.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "groups/store/store_file_writer.hpp"

namespace kestrune::store {

template <>
struct FileFormSource<simdjson::dom::element> {
  using Element = simdjson::dom::element;

  static ValueKind kind(const Element& value) {
    switch (value.type()) {
      case simdjson::dom::element_type::OBJECT:
        return ValueKind::Object;
      case simdjson::dom::element_type::ARRAY:
        return ValueKind::Array;
      case simdjson::dom::element_type::STRING:
        return ValueKind::String;
      case simdjson::dom::element_type::BOOL:
        return ValueKind::Boolean;
      case simdjson::dom::element_type::INT64:
        return ValueKind::Integer;
      case simdjson::dom::element_type::UINT64:
        return ValueKind::Unsigned;
      case simdjson::dom::element_type::DOUBLE:
        return ValueKind::Double;
      case simdjson::dom::element_type::NULL_VALUE:
        break;
    }
    return ValueKind::Null;
  }
  // The kind is known before any of these is called, so none of them can throw.
  static std::string_view string(const Element& value) { return std::string_view(value); }
  static bool boolean(const Element& value) { return bool(value); }
  static std::int64_t integer(const Element& value) { return std::int64_t(value); }
  static std::uint64_t unsigned_integer(const Element& value) { return std::uint64_t(value); }
  static double floating(const Element& value) { return double(value); }

  template <class Visit>
  static void for_each_element(const Element& value, Visit&& visit) {
    for (Element element : simdjson::dom::array(value)) visit(element);
  }

  template <class Visit>
  static void for_each_member(const Element& value, Visit&& visit) {
    using Member = std::pair<std::string_view, Element>;
    // An item has a dozen fields: they are sorted on the stack, larger objects beside it.
    constexpr std::size_t kOnStack = 16;
    Member onStack[kOnStack];
    std::vector<Member> spilled;
    Member* members = onStack;
    std::size_t count = 0;
    for (auto [key, member] : simdjson::dom::object(value)) {
      if (count == kOnStack && spilled.empty()) {
        spilled.assign(onStack, onStack + kOnStack);
        members = nullptr;
      }
      if (members == onStack) {
        onStack[count] = {key, member};
      } else {
        spilled.emplace_back(key, member);
      }
      ++count;
    }
    if (members == nullptr) members = spilled.data();
    // Stable, so that of equal keys the one given last stands last; a dozen members sort
    // fastest by insertion, and without a buffer of their own.
    const auto before = [](const Member& a, const Member& b) {
      // Most keys of an object differ in their first byte; only those that share it need the
      // whole comparison (which, like this one, orders bytes as unsigned).
      if (!a.first.empty() && !b.first.empty() && a.first[0] != b.first[0])
        return static_cast<unsigned char>(a.first[0]) < static_cast<unsigned char>(b.first[0]);
      return a.first < b.first;
    };
    if (count > 64) {
      std::stable_sort(members, members + count, before);
    } else {
      for (std::size_t i = 1; i < count; ++i) {
        Member moving = members[i];
        std::size_t j = i;
        for (; j > 0 && before(moving, members[j - 1]); --j) members[j] = members[j - 1];
        members[j] = moving;
      }
    }
    for (std::size_t i = 0; i < count; ++i) {
      if (i + 1 < count && members[i + 1].first == members[i].first) continue;
      visit(members[i].first, members[i].second);
    }
  }
};

}  // namespace kestrune::store
