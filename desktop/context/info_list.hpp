#pragma once
// The property list of an application folder (the bytes of its Contents/Info.plist, XML or
// binary): the text entries the updater and the relaunch read from it.
#include <expected>
#include <string>
#include <string_view>

namespace kestrune {

enum class InfoListMiss { NotAPropertyList, NoSuchText };

// The text entry `key` of the list's top dictionary.
std::expected<std::string, InfoListMiss> info_list_text(std::string_view bytes, std::string_view key);

}  // namespace kestrune
