/*
 * Maps archive entry names and symbolic link targets to paths below the extraction folder.
 * Absolute names are refused, as is any ".." in an entry name. Entries lose their first folder,
 * and each link target is checked against the folder depth of the link itself.
 */
#include "groups/updater/install/archive_entry_path.hpp"

#include <vector>

namespace kestrune::updater {
namespace {

// Components between "/" separators, without empty ones and without ".".
std::vector<std::string_view> components_of(std::string_view path) {
  std::vector<std::string_view> components;
  while (!path.empty()) {
    const std::size_t end = std::min(path.find('/'), path.size());
    const std::string_view component = path.substr(0, end);
    if (!component.empty() && component != ".") components.push_back(component);
    path.remove_prefix(std::min(end + 1, path.size()));
  }
  return components;
}

}  // namespace

std::expected<std::optional<std::filesystem::path>, std::string> path_below_top_folder(std::string_view entryName) {
  if (entryName.starts_with('/')) return std::unexpected("the entry's path is absolute");
  const auto components = components_of(entryName);
  for (const auto component : components) {
    if (component == "..") return std::unexpected("the entry's path leads out of its folder");
  }
  // Fewer than two components means the first folder itself or an entry beside it: "app/" and
  // "readme" give none, while "./app//bin/./tool" gives "bin/tool".
  if (components.size() < 2) return std::optional<std::filesystem::path>();
  std::filesystem::path path;
  for (std::size_t i = 1; i < components.size(); ++i) path /= std::string(components[i]);
  return std::optional(path);
}

bool link_target_stays_inside(const std::filesystem::path& linkPath, std::string_view target) {
  if (target.empty() || target.starts_with('/')) return false;
  std::size_t depth = 0;  // folders between the extraction folder and the link
  for (const auto& part : linkPath.parent_path()) {
    if (!part.empty() && part != ".") ++depth;
  }
  bool afterName = false;
  for (const auto component : components_of(target)) {
    if (component == "..") {
      // ".." may only lead the target, one per folder above the link. For a link at "bin/tool",
      // "../lib/x" is accepted, but "../../x" and "lib/../x" are not.
      if (afterName || depth == 0) return false;
      --depth;
    } else {
      afterName = true;
    }
  }
  return true;
}

}  // namespace kestrune::updater
