/*
 * Finds the program an application folder's Info.plist names, working from the running path alone.
 * The parent folder must be MacOS and the one above it Contents, and the list is read under a size
 * cap, parsed with libplist and its name checked. Any failure returns the running path.
 */
#include "groups/process/relaunch_program.hpp"

#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>

#include <plist/plist.h>

namespace kestrune {
namespace {

// Property lists of an application folder are a few kilobytes; anything far larger is not one.
constexpr std::uintmax_t kLargestInfoList = 1 << 20;

struct PlistDeleter {
  void operator()(plist_t node) const { plist_free(node); }
};
using PlistNode = std::unique_ptr<void, PlistDeleter>;

std::optional<std::string> bundle_executable_name(const std::filesystem::path& infoList) {
  std::error_code error;
  auto size = std::filesystem::file_size(infoList, error);
  if (error || size > kLargestInfoList) return std::nullopt;
  std::ifstream file(infoList, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (!file && !file.eof()) return std::nullopt;

  plist_t parsed = nullptr;
  plist_from_memory(bytes.data(), static_cast<std::uint32_t>(bytes.size()), &parsed);
  // root owns the parsed tree, so it is freed on every return; a null result is refused on the
  // next line.
  PlistNode root(parsed);
  if (!root || plist_get_node_type(root.get()) != PLIST_DICT) return std::nullopt;
  // The entry belongs to the dictionary and is freed with root, so its text is copied out, by its
  // length, before returning.
  plist_t entry = plist_dict_get_item(root.get(), "CFBundleExecutable");
  if (entry == nullptr || plist_get_node_type(entry) != PLIST_STRING) return std::nullopt;
  std::uint64_t length = 0;
  const char* text = plist_get_string_ptr(entry, &length);
  if (text == nullptr) return std::nullopt;
  return std::string(text, length);
}

// The list names a file in the MacOS folder, not a path that leads elsewhere.
bool is_file_name(const std::string& name) {
  // Refusing separators, nul and dot names keeps macos / name inside the MacOS folder: "../x" or
  // "a/b" fall back to the running path.
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

}  // namespace

std::filesystem::path relaunch_program(const std::filesystem::path& running) {
  const std::filesystem::path macos = running.parent_path();
  const std::filesystem::path contents = macos.parent_path();
  // For /A.app/Contents/MacOS/prog, macos is /A.app/Contents/MacOS and contents is
  // /A.app/Contents.
  if (macos.filename() != "MacOS" || contents.filename() != "Contents") return running;
  auto name = bundle_executable_name(contents / "Info.plist");
  if (!name || !is_file_name(*name)) return running;
  return macos / *name;
}

}  // namespace kestrune
