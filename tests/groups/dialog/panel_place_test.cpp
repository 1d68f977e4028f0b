#include "groups/dialog/panel_place.hpp"

#include <gtest/gtest.h>

#include <set>

namespace kestrune::dialog {

void PrintTo(const PanelPlace& place, std::ostream* out) {
  *out << "{folder: " << (place.folder ? place.folder->string() : "(default)") << ", name: \""
       << place.proposedName << "\"}";
}

namespace {

struct PlaceCase {
  const char* defaultPath;
  const char* folder;  // nullptr: the panel's own default folder
  const char* name;
};

TEST(PanelPlace, DefaultPathRules) {
  // The working folder is /work; these folders exist.
  const std::set<std::filesystem::path> folders{"/", "/work", "/work/out", "/home/ann", "/home/ann/exports"};
  const FolderTest isFolder = [&](const std::filesystem::path& path) { return folders.contains(path); };
  const PlaceCase cases[] = {
      // The page's proposal: a bare name, so the panel stays in its own folder.
      {"inventory-2024-03-10.csv", nullptr, "inventory-2024-03-10.csv"},
      {"", nullptr, ""},
      // A folder, relative to the working folder or absolute, is where the panel opens.
      {"out", "/work/out", ""},
      {"./out/", "/work/out", ""},
      {"/home/ann/exports", "/home/ann/exports", ""},
      {"/home//ann/./exports/", "/home/ann/exports", ""},
      // Otherwise the parent is the folder and the last name is proposed.
      {"/home/ann/exports/a.csv", "/home/ann/exports", "a.csv"},
      {"/home/ann/missing/a.csv", "/home/ann/missing", "a.csv"},
      {"out/a.csv", "/work/out", "a.csv"},
      {"/a.csv", "/", "a.csv"},
      // A trailing separator names no folder by itself.
      {"missing-folder/", nullptr, "missing-folder"},
      // No last name: the path itself is the folder.
      {"/", "/", ""},
      {"..", "/work/..", ""},
      {"/home/ann/..", "/home/ann/..", ""},
      // Glob characters and odd names are only names.
      {"/home/ann/[x]*.csv", "/home/ann", "[x]*.csv"},
  };
  for (const auto& c : cases) {
    PanelPlace expected;
    if (c.folder != nullptr) expected.folder = std::filesystem::path(c.folder);
    expected.proposedName = c.name;
    EXPECT_EQ(panel_place(c.defaultPath, "/work", isFolder), expected)
        << "defaultPath: \"" << c.defaultPath << "\"";
  }
}

}  // namespace
}  // namespace kestrune::dialog
