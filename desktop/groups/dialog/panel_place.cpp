#include "groups/dialog/panel_place.hpp"

#include <vector>

namespace kestrune::dialog {

PanelPlace panel_place(std::string_view defaultPath, const std::filesystem::path& workingFolder,
                       const FolderTest& isFolder) {
  const bool rooted = defaultPath.starts_with('/');
  std::vector<std::string_view> names;
  for (std::size_t at = 0; at <= defaultPath.size();) {
    std::size_t end = defaultPath.find('/', at);
    if (end == std::string_view::npos) end = defaultPath.size();
    std::string_view name = defaultPath.substr(at, end - at);
    if (!name.empty() && name != ".") names.push_back(name);
    at = end + 1;
  }
  if (!rooted && names.empty()) return {};

  // The normalised path, made absolute from the working folder when it is relative.
  auto absolute = [&](std::size_t count) {
    std::filesystem::path path = rooted ? std::filesystem::path("/") : workingFolder;
    for (std::size_t i = 0; i < count; ++i) path /= std::filesystem::path(names[i]);
    return path;
  };
  const std::filesystem::path whole = absolute(names.size());
  if (isFolder(whole)) return {whole, {}};

  const bool hasName = !names.empty() && names.back() != "..";
  if (!hasName) return {whole, {}};
  PanelPlace place;
  place.proposedName = std::string(names.back());
  // The root counts as a parent; an empty parent leaves the panel in its own folder.
  if (rooted || names.size() > 1) place.folder = absolute(names.size() - 1);
  return place;
}

}  // namespace kestrune::dialog
