// The one reading of the application folder's layout that the updater and the relaunch share.
#include "context/application_folder_layout.hpp"

#include <gtest/gtest.h>

namespace kestrune {
namespace {

namespace fs = std::filesystem;

TEST(ApplicationFolderLayout, FindsTheFolderAroundContentsMacOSAndSaysWhetherItIsNamedAsOne) {
  struct Case {
    const char* program;
    std::optional<fs::path> folder;  // none: no layout around the program
    bool applicationName;
  };
  const Case cases[] = {
      {"/opt/Kestrune.app/Contents/MacOS/kestrune", fs::path("/opt/Kestrune.app"), true},
      {"/opt/apps/../Other.app/./Contents/MacOS/x", fs::path("/opt/Other.app"), true},
      // Laid out as one but not named so: a relaunch reads its list, an update replaces nothing.
      {"/opt/Kestrune/Contents/MacOS/kestrune", fs::path("/opt/Kestrune"), false},
      {"/opt/.app/Contents/MacOS/kestrune", fs::path("/opt/.app"), false},
      {"/Contents/MacOS/kestrune", fs::path("/"), false},
      {"/opt/Kestrune.app/MacOS/kestrune", std::nullopt, false},
      {"/opt/Kestrune.app/Contents/Other/kestrune", std::nullopt, false},
      {"/opt/Kestrune.app/Contents/MacOS/", std::nullopt, false},
      {"/opt/Kestrune.app/Contents/MacOS/kestrune/..", std::nullopt, false},
      {"kestrune", std::nullopt, false},
      {"", std::nullopt, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program);
    const auto layout = ApplicationFolderLayout::around(c.program);
    ASSERT_EQ(layout.has_value(), c.folder.has_value());
    if (!layout) continue;
    EXPECT_EQ(layout->folder(), *c.folder);
    EXPECT_EQ(layout->has_application_name(), c.applicationName);
  }
}

TEST(ApplicationFolderLayout, NamesItsListAndOnlyProgramsThatStayInMacOS) {
  const ApplicationFolderLayout layout(fs::path("/opt/Kestrune.app"));
  EXPECT_EQ(layout.info_list(), fs::path("/opt/Kestrune.app/Contents/Info.plist"));
  EXPECT_EQ(layout.program("kestrune-next"), fs::path("/opt/Kestrune.app/Contents/MacOS/kestrune-next"));
  const std::string_view leadingElsewhere[] = {
      "", ".", "..", "../../bin/sh", "a/b", std::string_view("a\0b", 3)};
  for (std::string_view name : leadingElsewhere) {
    EXPECT_EQ(layout.program(name), std::nullopt) << name;
  }
}

}  // namespace
}  // namespace kestrune
