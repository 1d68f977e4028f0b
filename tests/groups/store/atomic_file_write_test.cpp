// Replacing the store's file: whole or not at all, with its folders, modes and links kept.
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>

#include <cstring>

#include "groups/store/atomic_file_write.hpp"
#include "temporary_folder.hpp"

namespace kestrune::store {
namespace {

// Keeps only the permission bits, including set-id and sticky, so the file-type bits in st_mode
// never enter a comparison. If stat fails, the zeroed struct gives 0, and any expected mode check
// then fails.
mode_t mode_of(const std::filesystem::path& path) {
  struct stat info {};
  ::stat(path.c_str(), &info);
  return info.st_mode & 07777;
}

// Sorted so comparisons don't depend on the order the directory is read in. The tests use it to
// prove that no temporary is left beside the file.
std::vector<std::string> names_in(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(AtomicFileWrite, CreatesTheFoldersAndTheFileWithTheModesLessTheMask) {
  TemporaryFolder folder;
  // The mask is set before the call and put back right after it, ahead of any ASSERT. A failing
  // assertion therefore cannot leave the process mask changed for later tests.
  const mode_t oldMask = ::umask(027);
  const auto path = folder.path() / "a" / "b" / "inventory.json";
  auto written = replace_file_atomically(path, "{}");
  ::umask(oldMask);
  ASSERT_TRUE(written.has_value()) << written.error();
  EXPECT_EQ(file_text(path), "{}");
  // New files start from 0666: 0666 with the 027 mask cleared gives 0640.
  EXPECT_EQ(mode_of(path), 0640u);
  // Each created folder starts from 0777: 0777 less 027 gives 0750, for both levels "a" and "b".
  EXPECT_EQ(mode_of(folder.path() / "a"), 0750u);
  EXPECT_EQ(mode_of(folder.path() / "a" / "b"), 0750u);
  EXPECT_EQ(names_in(path.parent_path()), std::vector<std::string>{"inventory.json"});  // no temporary left
}

// The old 10000 bytes are far longer than the new text, so any tail left from an in-place
// overwrite would show in file_text. The link must stay a link and its target must keep its 0600
// mode.
TEST(AtomicFileWrite, ReplacesTheWholeContentKeepingTheFilesModeAndItsLink) {
  TemporaryFolder folder;
  const auto real = folder.path() / "real.json";
  write_text(real, std::string(10000, 'x'));
  ::chmod(real.c_str(), 0600);
  const auto link = folder.path() / "inventory.json";
  std::filesystem::create_symlink(real, link);

  auto written = replace_file_atomically(link, "{\n  \"a\": 1\n}");
  ASSERT_TRUE(written.has_value()) << written.error();
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(file_text(real), "{\n  \"a\": 1\n}");
  EXPECT_EQ(mode_of(real), 0600u);
  EXPECT_EQ(names_in(folder.path()), (std::vector<std::string>{"inventory.json", "real.json"}));
}

// A dangling link fails with the system's text followed by the target it points to. The target's
// missing folder is not created.
TEST(AtomicFileWrite, ALinkWhoseTargetIsMissingIsNeitherReplacedNorFollowed) {
  TemporaryFolder folder;
  const auto link = folder.path() / "inventory.json";
  std::filesystem::create_symlink(folder.path() / "unmounted" / "real.json", link);
  auto written = replace_file_atomically(link, "{}");
  ASSERT_FALSE(written.has_value());
  EXPECT_EQ(written.error(), "No such file or directory (the link points to " +
                                 (folder.path() / "unmounted" / "real.json").native() + ")");
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "unmounted"));
}

// The parent is a regular file, so making the folders fails, and the system's ENOTDIR text is
// passed on unchanged.
TEST(AtomicFileWrite, AFolderThatCannotBeMadeAnswersTheSystemsText) {
  TemporaryFolder folder;
  write_text(folder.path() / "plain", "a file, not a folder");
  auto written = replace_file_atomically(folder.path() / "plain" / "inventory.json", "{}");
  ASSERT_FALSE(written.has_value());
  EXPECT_EQ(written.error(), "Not a directory");
}

TEST(AtomicFileWrite, OnlyItsOwnLeftoverTemporariesAreRemoved) {
  TemporaryFolder folder;
  const auto path = folder.path() / "inventory.json";
  write_text(path, "{}");
  // Both names match the leftover form: a leading dot, the file's name, eight letters or digits,
  // then ".tmp". Both are expected to be removed.
  for (std::string_view name : {".inventory.json.Ab3dE6gH.tmp", ".inventory.json.00000000.tmp"}) {
    write_text(folder.path() / name, "{\"half");
  }
  const std::vector<std::string> kept = {
      ".inventory.json.Ab3dE6g.tmp",   // one letter short
      ".inventory.json.Ab3dE6g-.tmp",  // not a letter or digit
      ".other.json.Ab3dE6gH.tmp",      // another file's
      "inventory.json",
      "inventory.json.Ab3dE6gH.tmp",  // not hidden: the person's own
  };
  for (const auto& name : kept)
    if (name != "inventory.json") write_text(folder.path() / name, "mine");
  // A folder with a matching name must survive, so the removal has to check the entry's type as
  // well as its name.
  std::filesystem::create_directory(folder.path() / ".inventory.json.Folder00.tmp");

  remove_leftover_temporaries(path);
  auto expected = kept;
  expected.push_back(".inventory.json.Folder00.tmp");  // a folder is never removed
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(names_in(folder.path()), expected);
  // Mixed case and digits in the eight characters still count as a temporary of "inventory.json".
  EXPECT_TRUE(is_temporary_for(".inventory.json.zZ09aA1b.tmp", "inventory.json"));
}

// A small file system of its own that fills up, where this test may mount one (as root).
class FullDisk : public ::testing::Test {
 protected:
  // Mounting needs privileges, so without them the whole fixture is skipped rather than failed.
  // The 64k size makes the disk easy to fill.
  void SetUp() override {
    if (::mount("tmpfs", m_folder.path().c_str(), "tmpfs", 0, "size=64k") != 0) {
      GTEST_SKIP() << "a tmpfs cannot be mounted here: " << std::strerror(errno);
    }
    m_mounted = true;
  }
  void TearDown() override {
    // Only unmounts what SetUp mounted. TearDown runs before the members are destroyed, so the
    // tmpfs is gone before m_folder is.
    if (m_mounted) ::umount(m_folder.path().c_str());
  }
  TemporaryFolder m_folder;
  bool m_mounted = false;
};

// The old file takes about 20000 bytes of the 65536. A 60000-byte temporary beside it needs about
// 80000 bytes, so the write must fail with ENOSPC while the old file stays intact.
TEST_F(FullDisk, AWriteThatDoesNotFitLeavesTheOldFileWholeAndNoTemporary) {
  const auto path = m_folder.path() / "inventory.json";
  const std::string old = "{\n  \"inventory-data\": " + std::string(20000, '1') + "\n}";
  ASSERT_TRUE(replace_file_atomically(path, old).has_value());

  auto written = replace_file_atomically(path, std::string(60000, ' '));
  ASSERT_FALSE(written.has_value());
  EXPECT_EQ(written.error(), "No space left on device");
  EXPECT_EQ(file_text(path), old);
  EXPECT_EQ(names_in(m_folder.path()), std::vector<std::string>{"inventory.json"});
  // Once there is room again, the same write goes through.
  ASSERT_TRUE(replace_file_atomically(path, "{}").has_value());
  // Succeeding here shows that the failed temporary was removed and its space given back.
  EXPECT_EQ(file_text(path), "{}");
}

}  // namespace
}  // namespace kestrune::store
