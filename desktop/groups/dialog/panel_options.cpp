/*
 * Validates the page's panel options member by member and fills a FilePanelRequest. Any member of
 * the wrong type produces an "expected `name` to be …" error. Null members count as absent because
 * every lookup goes through `member`. The defaultPath is validated here and then turned into a
 * starting folder and a proposed name by panel_place.
 */
#include "groups/dialog/panel_options.hpp"

#include <optional>

namespace kestrune::dialog {

namespace {

const nlohmann::json* member(const nlohmann::json& options, const char* name) {
  auto found = options.find(name);
  // Missing and null members both give nullptr, so every caller treats them alike.
  return found == options.end() || found->is_null() ? nullptr : &*found;
}

// One bad entry fails the whole list. An empty list is valid and gives no filters; for example,
// [{"name":"Images","extensions":["png"]}] gives one filter.
std::optional<std::vector<wickmere::FileFilter>> filters_of(const nlohmann::json& list) {
  if (!list.is_array()) return std::nullopt;
  std::vector<wickmere::FileFilter> filters;
  for (const nlohmann::json& entry : list) {
    if (!entry.is_object()) return std::nullopt;
    const nlohmann::json* name = member(entry, "name");
    const nlohmann::json* extensions = member(entry, "extensions");
    if (name == nullptr || !name->is_string() || extensions == nullptr || !extensions->is_array()) {
      return std::nullopt;
    }
    wickmere::FileFilter filter{name->get<std::string>(), {}};
    for (const nlohmann::json& extension : *extensions) {
      if (!extension.is_string()) return std::nullopt;
      filter.extensions.push_back(extension.get<std::string>());
    }
    filters.push_back(std::move(filter));
  }
  return filters;
}

}  // namespace

std::expected<wickmere::FilePanelRequest, std::string> panel_request(
    const nlohmann::json& options, wickmere::FilePanelMode mode, const std::filesystem::path& workingFolder,
    const FolderTest& isFolder) {
  wickmere::FilePanelRequest request;
  request.mode = mode;
  // Null options give a request that differs from the default only in its mode.
  if (options.is_null()) return request;
  if (!options.is_object()) return std::unexpected(std::string("expected an object"));

  // An absent member leaves `into` untouched, so the request's default stays, while a member of
  // the wrong type returns false.
  auto text = [&](const char* name, std::string& into) -> bool {
    const nlohmann::json* value = member(options, name);
    if (value == nullptr) return true;
    if (!value->is_string()) return false;
    into = value->get<std::string>();
    return true;
  };
  auto flag = [&](const char* name, bool& into) -> bool {
    const nlohmann::json* value = member(options, name);
    if (value == nullptr) return true;
    if (!value->is_boolean()) return false;
    into = value->get<bool>();
    return true;
  };
  auto wrong = [](const char* name, const char* what) {
    return std::unexpected("expected `" + std::string(name) + "` to be " + what);
  };

  if (!text("title", request.title)) return wrong("title", "a string");
  std::string defaultPath;
  if (!text("defaultPath", defaultPath)) return wrong("defaultPath", "a string");
  if (const nlohmann::json* filters = member(options, "filters")) {
    auto read = filters_of(*filters);
    if (!read) return wrong("filters", "a list of {name, extensions}");
    request.filters = std::move(*read);
  }
  if (!flag("canCreateDirectories", request.canCreateDirectories))
    return wrong("canCreateDirectories", "a boolean");
  // `multiple` and `directory` are read only for open panels; in a save panel they are ignored,
  // even when they have the wrong type.
  if (mode == wickmere::FilePanelMode::Open) {
    if (!flag("multiple", request.multiple)) return wrong("multiple", "a boolean");
    if (!flag("directory", request.directories)) return wrong("directory", "a boolean");
  }

  // Runs only after every member has been checked. An empty defaultPath yields neither a folder
  // nor a name.
  PanelPlace place = panel_place(defaultPath, workingFolder, isFolder);
  request.folder = std::move(place.folder);
  request.proposedName = std::move(place.proposedName);
  return request;
}

}  // namespace kestrune::dialog
