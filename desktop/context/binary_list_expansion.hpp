#pragma once
// How large a binary property list ("bplist00") becomes once the library has read it. The library
// copies an object for every reference to it, so a list of a few hundred bytes whose objects each
// refer twice to the next expands to millions of nodes; the list's size says nothing about that.
#include <cstdint>
#include <optional>
#include <string_view>

namespace kestrune {

// The bytes begin as a binary list does.
bool is_binary_list(std::string_view bytes);

// The list's size once every shared object is copied: one for each object reached from the top
// object, plus the bytes of its text or data, as often as it is reached. A list that shares
// nothing expands to less than its own size. Counted from the list's offset table and object
// references without expanding them and without recursion; the count stops once it passes
// `bound` (the answer is then larger than `bound`, not the full size). No answer for bytes that
// are not a well-formed binary list: a trailer, offset or reference out of its place, a count
// past the list's end, or an object that contains itself.
std::optional<std::uint64_t> binary_list_expansion(std::string_view bytes, std::uint64_t bound);

}  // namespace kestrune
