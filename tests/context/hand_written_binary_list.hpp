#pragma once
// Binary property lists written object by object, for lists no writer makes: objects that refer
// to one another many times over, or nested deeper than the library's own writer can recurse.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace kestrune::hand_written {

struct ListObject {
  std::string head;                       // its marker and count, and a text's bytes
  std::vector<std::uint64_t> references;  // the objects it holds; a dictionary's keys, then values
};

inline void put_number(std::string& out, std::uint64_t value, std::size_t width) {
  for (std::size_t i = width; i-- > 0;) out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

inline std::size_t width_of(std::uint64_t largest) {
  return largest <= 0xff ? 1 : largest <= 0xffff ? 2 : largest <= 0xffffffff ? 4 : 8;
}

// A marker of the given kind (its high four bits) with its count: in the marker below 15, else
// as the integer object that follows it.
inline std::string head(unsigned kind, std::uint64_t count) {
  std::string out;
  if (count < 15) {
    out.push_back(static_cast<char>(kind << 4 | count));
    return out;
  }
  out.push_back(static_cast<char>(kind << 4 | 0x0f));
  const std::size_t width = width_of(count);
  out.push_back(static_cast<char>(0x10 | (width == 1 ? 0 : width == 2 ? 1 : width == 4 ? 2 : 3)));
  put_number(out, count, width);
  return out;
}

inline ListObject text(const std::string& ascii) { return {head(0x5, ascii.size()) + ascii, {}}; }
inline ListObject array(std::vector<std::uint64_t> items) {
  return {head(0xa, items.size()), std::move(items)};
}
inline ListObject dictionary(const std::vector<std::pair<std::uint64_t, std::uint64_t>>& entries) {
  ListObject out{head(0xd, entries.size()), {}};
  for (const auto& entry : entries) out.references.push_back(entry.first);
  for (const auto& entry : entries) out.references.push_back(entry.second);
  return out;
}

// The list of `objects`, the first of them its top object.
inline std::string binary_list(const std::vector<ListObject>& objects) {
  const std::size_t referenceWidth = width_of(objects.size());
  std::string out = "bplist00";
  std::vector<std::uint64_t> offsets;
  for (const auto& object : objects) {
    offsets.push_back(out.size());
    out += object.head;
    for (std::uint64_t reference : object.references) put_number(out, reference, referenceWidth);
  }
  const std::uint64_t table = out.size();
  const std::size_t offsetWidth = width_of(table);
  for (std::uint64_t offset : offsets) put_number(out, offset, offsetWidth);
  out.append(6, '\0');
  put_number(out, offsetWidth, 1);
  put_number(out, referenceWidth, 1);
  put_number(out, objects.size(), 8);
  put_number(out, 0, 8);
  put_number(out, table, 8);
  return out;
}

// A top dictionary of the given text entries and one more, "Doubled": an array that holds the
// next array twice, `levels` deep. A few hundred bytes that expand to 2^levels arrays.
inline std::string doubling_list(const std::vector<std::pair<std::string, std::string>>& entries,
                                 unsigned levels) {
  std::vector<ListObject> objects(1);
  std::vector<std::pair<std::uint64_t, std::uint64_t>> top;
  for (const auto& [key, value] : entries) {
    top.emplace_back(objects.size(), objects.size() + 1);
    objects.push_back(text(key));
    objects.push_back(text(value));
  }
  top.emplace_back(objects.size(), objects.size() + 1);
  objects.push_back(text("Doubled"));
  for (unsigned level = 0; level < levels; ++level) {
    const std::uint64_t next = objects.size() + 1;
    objects.push_back(array({next, next}));
  }
  objects.push_back(array({}));
  objects[0] = dictionary(top);
  return binary_list(objects);
}

}  // namespace kestrune::hand_written
