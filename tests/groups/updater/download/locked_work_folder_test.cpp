/*
 * Checks LockedWorkFolder against the kernel's own view of its lock. held_by_someone opens the
 * folder afresh and tries a non-blocking exclusive flock, so a refusal means another open still
 * holds the lock. One folder is followed through creation, a move into another owner and clear().
 * Other cases cover a kept folder that outlives its owner and a creation that cannot make a
 * folder.
 */
#include "groups/updater/download/locked_work_folder.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>

#include "groups/updater/updater_test_support.hpp"

namespace kestrune::updater {
namespace {

using namespace testing;

// Whether another open of the folder, as a start's clean-up makes, finds it locked.
bool held_by_someone(const fs::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  // A try that succeeds takes the lock itself, and the close below drops it again, so probing
  // never leaves the folder locked.
  const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  ::close(fd);
  return held;
}

TEST(LockedWorkFolder, StaysLockedThroughAMoveAndGoesWhenCleared) {
  TempFolder base;
  auto made = LockedWorkFolder::create(base.path(), ".work-");
  ASSERT_TRUE(made) << made.error();
  const auto folder = made->folder();
  EXPECT_EQ(folder.parent_path(), base.path());
  EXPECT_TRUE(folder.filename().string().starts_with(".work-"));
  // The name is the prefix plus six more characters, exactly as long as the pattern written out
  // here.
  EXPECT_EQ(folder.filename().string().size(), std::string(".work-XXXXXX").size());

  LockedWorkFolder owner;
  owner = std::move(*made);
  made = std::unexpected(0);  // the moved-from one goes without touching the folder
  EXPECT_TRUE(fs::is_directory(folder));
  // The lock moved with the owner, so destroying the moved-from value left it held.
  EXPECT_TRUE(held_by_someone(folder));

  owner.clear();
  EXPECT_FALSE(fs::exists(folder));
  // clear() removes the folder from disk and also empties the owner's path.
  EXPECT_TRUE(owner.folder().empty());
}

TEST(LockedWorkFolder, AKeptFolderOutlivesItsOwnerUnlocked) {
  TempFolder base;
  fs::path folder;
  {
    auto made = LockedWorkFolder::create(base.path(), ".work-");
    ASSERT_TRUE(made);
    folder = made->folder();
    write_file(folder / "only-copy/x", "kept");
    made->keep = true;
  }
  EXPECT_EQ(read_file(folder / "only-copy/x"), "kept");
  // Keeping the folder does not keep the lock: once its owner is gone, another open can lock it.
  EXPECT_FALSE(held_by_someone(folder));
}

TEST(LockedWorkFolder, AnswersTheErrorNumberWhenNoFolderCanBeMade) {
  TempFolder base;
  // With no parent folder to make it in, create answers the errno value as its error.
  EXPECT_EQ(LockedWorkFolder::create(base.path() / "missing", ".work-").error(), ENOENT);
  // A failed create leaves nothing behind in the base folder.
  EXPECT_TRUE(fs::is_empty(base.path()));
}

}  // namespace
}  // namespace kestrune::updater
