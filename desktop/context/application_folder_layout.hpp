#pragma once
// The layout of the application folder around the program, as the build makes it:
//   <Name>.app/Contents/MacOS/<program>   the program
//   <Name>.app/Contents/Info.plist        the property list that names the program and its version
// Path logic alone; nothing here reads the disk. The updater replaces such a folder, reading the
// new one's version from its list; a relaunch starts the program the list names.
#include <filesystem>
#include <optional>
#include <string_view>

namespace kestrune {

class ApplicationFolderLayout {
 public:
  explicit ApplicationFolderLayout(std::filesystem::path folder) : m_folder(std::move(folder)) {}

  // The layout around a program that runs as <folder>/Contents/MacOS/<program>, its path read
  // as written with "." and ".." taken out; none when it stands anywhere else. The folder comes
  // whatever its name: `has_application_name` says whether it is named as one.
  static std::optional<ApplicationFolderLayout> around(const std::filesystem::path& program);

  const std::filesystem::path& folder() const { return m_folder; }
  // "<Name>.app", with a name before the ending.
  bool has_application_name() const;
  std::filesystem::path info_list() const;
  // The program of that name in Contents/MacOS; none when the name is no plain file name (empty,
  // "." or "..", or holding a "/" or a NUL), which would lead somewhere else.
  std::optional<std::filesystem::path> program(std::string_view name) const;

 private:
  std::filesystem::path m_folder;
};

}  // namespace kestrune
