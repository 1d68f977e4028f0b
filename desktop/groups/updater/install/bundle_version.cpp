/*
 * Reads the folder's Info.plist, up to kLargestInfoList bytes, takes its
 * CFBundleShortVersionString text and parses it as a semantic version, turning each failure into a
 * message that names the file.
 */
#include "groups/updater/install/bundle_version.hpp"

#include "context/application_folder_layout.hpp"
#include "context/info_list.hpp"
#include "system/small_file.hpp"

namespace kestrune::updater {

std::expected<SemanticVersion, std::string> bundle_version(const std::filesystem::path& applicationFolder) {
  const auto path = ApplicationFolderLayout(applicationFolder).info_list();
  auto bytes = system::read_small_file(path, kLargestInfoList);
  if (!bytes) return std::unexpected(bytes.error());
  auto text = info_list_text(*bytes, "CFBundleShortVersionString");
  if (!text) {
    // Any miss other than NotAPropertyList is reported as the key being absent.
    return std::unexpected(text.error() == InfoListMiss::NotAPropertyList
                               ? "`" + path.string() + "` is not a property list"
                               : "`" + path.string() + "` names no CFBundleShortVersionString");
  }
  auto version = SemanticVersion::parse(*text);
  // The parser's own reason follows the path.
  if (!version) return std::unexpected("`" + path.string() + "` has no valid version: " + version.error());
  return version;
}

}  // namespace kestrune::updater
