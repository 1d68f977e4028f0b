#pragma once
// The property list of an application folder (the bytes of its Contents/Info.plist, XML or
// binary): the text entries the updater and the relaunch read from it.
#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

namespace kestrune {

enum class InfoListMiss { NotAPropertyList, NoSuchText };

// An application folder's list is a few kilobytes; a larger one is not read. The bound is also
// the list's depth bound: the library reads a binary list's nesting by recursion, with no limit
// of its own, and a list of this size cannot nest deep enough to run a thread out of stack.
// A binary list is held to it once more as it would be expanded, every shared object copied for
// each reference to it as the library does: an application folder's list shares a few texts at
// most, while a few hundred bytes of objects that each refer twice to the next expand to millions.
// The library's XML reader has no such sharing (it takes no entity of the list's own), so an XML
// list's work stays in proportion to its size.
inline constexpr std::size_t kLargestInfoList = 64 << 10;

// The text entry `key` of the list's top dictionary; bytes past `kLargestInfoList`, or a binary
// list that would expand past it, are no list.
std::expected<std::string, InfoListMiss> info_list_text(std::string_view bytes, std::string_view key);

}  // namespace kestrune
