#include "groups/updater/install/bundle_location.hpp"

namespace kestrune::updater {

std::optional<std::filesystem::path> application_folder_of(const std::filesystem::path& executable) {
  const auto path = executable.lexically_normal();
  const auto macos = path.parent_path();
  const auto contents = macos.parent_path();
  const auto folder = contents.parent_path();
  if (!path.has_filename() || macos.filename() != "MacOS" || contents.filename() != "Contents") return std::nullopt;
  if (folder.filename().extension() != ".app" || folder.filename() == ".app") return std::nullopt;
  return folder;
}

std::string not_in_application_folder(const std::filesystem::path& executable) {
  return "Cannot install the update: the running program `" + executable.string() +
         "` is not inside an application folder (Kestrune.app/Contents/MacOS), so there is nothing to replace";
}

}  // namespace kestrune::updater
