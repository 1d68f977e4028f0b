#include "groups/process/program_to_relaunch.hpp"

#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>

#include <plist/plist.h>

#include "context/application_folder_layout.hpp"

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
  PlistNode root(parsed);
  if (!root || plist_get_node_type(root.get()) != PLIST_DICT) return std::nullopt;
  plist_t entry = plist_dict_get_item(root.get(), "CFBundleExecutable");
  if (entry == nullptr || plist_get_node_type(entry) != PLIST_STRING) return std::nullopt;
  std::uint64_t length = 0;
  const char* text = plist_get_string_ptr(entry, &length);
  if (text == nullptr) return std::nullopt;
  return std::string(text, length);
}

}  // namespace

std::filesystem::path program_to_relaunch(const std::filesystem::path& running) {
  const auto layout = ApplicationFolderLayout::around(running);
  if (!layout) return running;
  const auto name = bundle_executable_name(layout->info_list());
  if (!name) return running;
  return layout->program(*name).value_or(running);
}

}  // namespace kestrune
