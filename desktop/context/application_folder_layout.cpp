/*
 * Derives the application folder's paths from the running program's path by path arithmetic alone:
 * `around` climbs two parents from the normalized program path and accepts it only when they are
 * MacOS inside Contents. The other members join fixed names onto the folder it found.
 */
#include "context/application_folder_layout.hpp"

namespace kestrune {
namespace {

constexpr std::string_view kContents = "Contents";
constexpr std::string_view kPrograms = "MacOS";

}  // namespace

std::optional<ApplicationFolderLayout> ApplicationFolderLayout::around(const std::filesystem::path& program) {
  const auto path = program.lexically_normal();
  const auto programs = path.parent_path();
  const auto contents = programs.parent_path();
  // For /Apps/Foo.app/Contents/MacOS/run, programs is /Apps/Foo.app/Contents/MacOS and contents is
  // /Apps/Foo.app/Contents. A path ending in a separator has no filename and is refused.
  if (!path.has_filename() || programs.filename() != kPrograms || contents.filename() != kContents) {
    return std::nullopt;
  }
  return ApplicationFolderLayout(contents.parent_path());
}

bool ApplicationFolderLayout::has_application_name() const {
  const auto name = m_folder.filename();
  // For "Foo.app" the extension is ".app", so the folder counts as named.
  return name.extension() == ".app" && name != ".app";
}

std::filesystem::path ApplicationFolderLayout::info_list() const {
  return m_folder / kContents / "Info.plist";
}

std::optional<std::filesystem::path> ApplicationFolderLayout::program(std::string_view name) const {
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos ||
      name.find('\0') != std::string_view::npos) {
    return std::nullopt;
  }
  return m_folder / kContents / kPrograms / name;
}

}  // namespace kestrune
