#include "groups/updater/install/bundle_location.hpp"

#include "context/application_folder_layout.hpp"

namespace kestrune::updater {

std::optional<std::filesystem::path> application_folder_of(const std::filesystem::path& executable) {
  // Only a folder named as an application folder is replaced: a program that runs from
  // "/Contents/MacOS" or "/opt/Contents/MacOS" must not have "/" or "/opt" swapped away.
  const auto layout = ApplicationFolderLayout::around(executable);
  if (!layout || !layout->has_application_name()) return std::nullopt;
  return layout->folder();
}

std::string not_in_application_folder(const std::filesystem::path& executable) {
  return "Cannot install the update: the running program `" + executable.string() +
         "` is not inside an application folder (Kestrune.app/Contents/MacOS), so there is nothing to replace";
}

}  // namespace kestrune::updater
