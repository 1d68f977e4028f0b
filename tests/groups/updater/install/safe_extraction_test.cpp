/*
 * Checks the pieces that keep an update archive inside its extraction folder.
 * path_below_top_folder strips the archive's top folder and rejects escaping names,
 * link_target_stays_inside judges symlink targets, and extract_update_archive does the unpacking.
 * The hostile-archive test puts an "outside" folder next to the extraction folder, swaps the
 * OUTSIDE placeholder for its absolute path, and compares snapshots of the whole tree before and
 * after, ignoring only what lands under work/x.
 */
#include "groups/updater/install/safe_extraction.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "groups/updater/install/archive_entry_path.hpp"
#include "groups/updater/updater_test_support.hpp"

namespace kestrune::updater {
namespace {

using namespace testing;

// Every path below `root`, with what it is, so that two snapshots show any change.
std::map<std::string, std::string> snapshot(const fs::path& root) {
  std::map<std::string, std::string> entries;
  // recursive_directory_iterator does not follow directory links by default, so a link pointing
  // out of the tree is recorded as a link and never walked into.
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const auto relative = entry.path().lexically_relative(root).string();
    // The link test comes first because is_regular_file follows links and would report the target
    // instead.
    if (entry.is_symlink()) {
      entries[relative] = "link:" + fs::read_symlink(entry.path()).string();
    } else if (entry.is_regular_file()) {
      entries[relative] = "file:" + read_file(entry.path());
    } else {
      // Folders, fifos and devices are all recorded as "other", so a new one still shows up as a
      // new key.
      entries[relative] = "other";
    }
  }
  return entries;
}

TEST(ArchiveEntryPath, DropsTheTopFolderAndRefusesNamesThatLeaveIt) {
  struct Case {
    std::string name;
    std::string expected;  // the path below the top folder, "" for none, "!" for refused
  };
  // Leading "./", doubled slashes and "/./" are normalised away, and any top folder name is
  // dropped. A "..", even one that would end at the top folder itself, is refused, and so is an
  // absolute path.
  const Case cases[] = {
      {"Kestrune.app/Contents/MacOS/kestrune", "Contents/MacOS/kestrune"},
      {"./Kestrune.app/Contents/Info.plist", "Contents/Info.plist"},
      {"Other.app//Contents/./x", "Contents/x"},
      {"Kestrune.app/", ""},
      {"Kestrune.app", ""},
      {"/etc/passwd", "!"},
      {"Kestrune.app/../../evil", "!"},
      {"../Kestrune.app/x", "!"},
      {"Kestrune.app/Contents/..", "!"},
  };
  for (const auto& c : cases) {
    const auto path = path_below_top_folder(c.name);
    if (c.expected == "!") {
      EXPECT_FALSE(path.has_value()) << c.name;
    } else {
      ASSERT_TRUE(path.has_value()) << c.name;
      // The inner optional is empty for the top folder itself, which prints here as "".
      EXPECT_EQ(path->value_or(fs::path()).string(), c.expected) << c.name;
    }
  }
}

TEST(ArchiveEntryPath, ALinkTargetMustResolveInsideWhateverOtherLinksPointAt) {
  struct Case {
    std::string link;
    std::string target;
    bool inside;
  };
  // Targets are resolved from the link's own folder. "Contents/top" to ".." reaches the root and
  // is inside, while "link" to ".." climbs above it. "Contents/a/b" to "../../x" goes from
  // Contents/a up to the root, but "Contents/out" to "../../x" goes from Contents up past it.
  const Case cases[] = {
      {"Contents/Frameworks/F.framework/Current", "A", true},
      {"Contents/MacOS/tool", "../Resources/tool", true},
      {"Contents/top", "..", true},
      {"Contents/a/b", "../../x", true},
      {"link", "..", false},
      {"Contents/out", "../../x", false},
      {"Contents/abs", "/etc/passwd", false},
      {"Contents/empty", "", false},
      // "s" may itself be a link to "..": a ".." after a name could climb out through it.
      {"Contents/t", "s/../../x", false},
      {"Contents/t", "s/..", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(link_target_stays_inside(c.link, c.target), c.inside) << c.link << " -> " << c.target;
  }
}

TEST(SafeExtraction, UnpacksBelowTheTopFolderKeepingModesAndInsideLinks) {
  TempFolder root;
  fs::create_directories(root / "x");
  // The archive covers folders, an executable with mode 0755, a plain file, a symlink to a sibling
  // folder, a hard link, and an empty file.
  const auto archive = make_tar_gz({
      folder_entry("Renamed.app/"),
      folder_entry("Renamed.app/Contents/"),
      folder_entry("Renamed.app/Contents/MacOS/"),
      file_entry("Renamed.app/Contents/MacOS/kestrune", "#!/bin/sh\n", 0755),
      file_entry("Renamed.app/Contents/Info.plist", "plist"),
      symlink_entry("Renamed.app/Contents/Current", "MacOS"),
      hardlink_entry("Renamed.app/Contents/Info copy.plist", "Renamed.app/Contents/Info.plist"),
      file_entry("Renamed.app/Contents/empty", ""),
  });
  ASSERT_TRUE(extract_update_archive(archive, root / "x").has_value());
  EXPECT_EQ(read_file(root / "x/Contents/MacOS/kestrune"), "#!/bin/sh\n");
  // Only the owner's execute bit is checked, since the process umask may clear others.
  EXPECT_NE(fs::status(root / "x/Contents/MacOS/kestrune").permissions() & fs::perms::owner_exec, fs::perms::none);
  EXPECT_EQ(fs::read_symlink(root / "x/Contents/Current"), "MacOS");
  EXPECT_EQ(read_file(root / "x/Contents/Info copy.plist"), "plist");
  EXPECT_TRUE(fs::exists(root / "x/Contents/empty"));
  // The top folder "Renamed.app" is stripped, so its contents land directly in x.
  EXPECT_FALSE(fs::exists(root / "x/Renamed.app"));
}

// Hostile archives: each is refused, and nothing appears or changes outside the extraction
// folder (a sibling "outside" folder with a file stands for the rest of the disk).
TEST(SafeExtraction, HostileArchivesWriteNothingOutsideTheFolder) {
  const std::string top = "Kestrune.app/";
  struct Case {
    std::string name;
    std::vector<TarEntry> entries;
  };
  // The device and fifo entries are file entries with a changed kind, and the extractor must
  // refuse special files.
  const auto device = [] {
    TarEntry e = file_entry("Kestrune.app/null", "");
    e.kind = TarEntry::Kind::CharDevice;
    return e;
  }();
  const auto fifo = [] {
    TarEntry e = file_entry("Kestrune.app/pipe", "");
    e.kind = TarEntry::Kind::Fifo;
    return e;
  }();
  const std::vector<Case> cases = {
      {"dot-dot entry", {folder_entry(top), file_entry(top + "../../outside/evil", "x")}},
      {"dot-dot replaces", {folder_entry(top), file_entry(top + "../../outside/keep", "changed")}},
      {"absolute path", {folder_entry(top), file_entry("OUTSIDE/evil", "x")}},
      {"symlink out", {folder_entry(top), symlink_entry(top + "link", "../../outside")}},
      {"absolute symlink", {folder_entry(top), symlink_entry(top + "link", "OUTSIDE")}},
      {"write through an outside link",
       {folder_entry(top), symlink_entry(top + "link", "OUTSIDE"), file_entry(top + "link/evil", "x")}},
      {"write through an inside link",
       {folder_entry(top), folder_entry(top + "sub/"), symlink_entry(top + "link", "sub"),
        file_entry(top + "link/evil", "x")}},
      {"climb through a link",
       {folder_entry(top), folder_entry(top + "a/"), symlink_entry(top + "a/s", ".."),
        symlink_entry(top + "a/t", "s/../../outside")}},
      {"hard link out", {folder_entry(top), hardlink_entry(top + "hard", "OUTSIDE/keep")}},
      {"hard link up", {folder_entry(top), hardlink_entry(top + "hard", top + "../../outside/keep")}},
      // The link stays inside where it is, but a copy of it one level up points at "outside".
      {"hard link to an inside symlink",
       {folder_entry(top), folder_entry(top + "a/"), folder_entry(top + "a/b/"),
        symlink_entry(top + "a/b/s", "../../outside"), hardlink_entry(top + "h", top + "a/b/s")}},
      {"device node", {folder_entry(top), device}},
      {"fifo", {folder_entry(top), fifo}},
  };
  for (const auto& c : cases) {
    TempFolder root;
    fs::create_directories(root / "outside");
    write_file(root / "outside/keep", "kept");
    fs::create_directories(root / "work/x");
    const std::string outside = (root / "outside").string();
    auto entries = c.entries;
    for (auto& entry : entries) {
      for (std::string* text : {&entry.name, &entry.data}) {
        // The absolute path is known only at run time, so OUTSIDE is replaced in both names and
        // link targets. 7 is the length of "OUTSIDE", and only its first occurrence is replaced.
        if (const auto at = text->find("OUTSIDE"); at != std::string::npos) text->replace(at, 7, outside);
      }
    }
    // The snapshot covers the whole root, so a change to outside/keep, or any new entry beside
    // work, is caught.
    const auto before = snapshot(root.path());
    const auto extracted = extract_update_archive(make_tar_gz(entries), root / "work/x");
    EXPECT_FALSE(extracted.has_value()) << c.name;
    // The message is checked only on refusal, because the assertion above already reports an
    // accepted archive.
    if (!extracted) {
      EXPECT_TRUE(extracted.error().starts_with("failed to unpack `")) << c.name << ": " << extracted.error();
    }
    auto after = snapshot(root.path());
    for (auto it = after.begin(); it != after.end();) {
      // Partial output under work/x is allowed, so it is dropped. work/x itself existed before and
      // stays in the comparison.
      it = it->first.starts_with("work/x/") ? after.erase(it) : std::next(it);
    }
    EXPECT_EQ(after, before) << c.name;
  }
}

TEST(SafeExtraction, RefusesWhatIsNotAGzipTar) {
  TempFolder root;
  EXPECT_FALSE(extract_update_archive(bytes_of("not an archive at all"), root.path()).has_value());
  // An empty byte vector is refused the same way as text that is not gzip.
  EXPECT_FALSE(extract_update_archive({}, root.path()).has_value());
}

}  // namespace
}  // namespace kestrune::updater
