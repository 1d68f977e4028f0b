/*
 * Reads one text entry from an application folder's property list with libplist, after rejecting
 * input that is too large, or that is a binary list too large once expanded.
 */
#include "context/info_list.hpp"

#include "context/binary_list_expansion.hpp"

#include <cstdint>
#include <memory>

#include <plist/plist.h>

namespace kestrune {
namespace {

// Lets PlistNode free the parsed tree with plist_free on every return path.
struct PlistRelease {
  void operator()(plist_t node) const { plist_free(node); }
};
using PlistNode = std::unique_ptr<void, PlistRelease>;

}  // namespace

std::expected<std::string, InfoListMiss> info_list_text(std::string_view bytes, std::string_view key) {
  if (bytes.size() > kLargestInfoList) return std::unexpected(InfoListMiss::NotAPropertyList);
  if (is_binary_list(bytes)) {
    const auto expansion = binary_list_expansion(bytes, kLargestInfoList);
    if (!expansion || *expansion > kLargestInfoList) return std::unexpected(InfoListMiss::NotAPropertyList);
  }
  plist_t parsed = nullptr;
  // The call's own result is not checked; the root test below turns a null or non-dictionary
  // result into NotAPropertyList. The size fits in 32 bits because of the bound already enforced.
  plist_from_memory(bytes.data(), static_cast<std::uint32_t>(bytes.size()), &parsed);
  PlistNode root(parsed);
  if (!root || plist_get_node_type(root.get()) != PLIST_DICT) return std::unexpected(InfoListMiss::NotAPropertyList);
  // Copied into a std::string because the library takes a NUL-terminated key.
  plist_t entry = plist_dict_get_item(root.get(), std::string(key).c_str());
  std::uint64_t length = 0;
  // An entry of another type, such as an integer, is reported as NoSuchText, just as a missing key
  // is.
  const char* text =
      entry != nullptr && plist_get_node_type(entry) == PLIST_STRING ? plist_get_string_ptr(entry, &length) : nullptr;
  if (text == nullptr) return std::unexpected(InfoListMiss::NoSuchText);
  return std::string(text, length);
}

}  // namespace kestrune
