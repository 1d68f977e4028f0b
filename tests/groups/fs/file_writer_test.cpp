#include "groups/fs/file_writer.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace kestrune::fs {
namespace {

namespace stdfs = std::filesystem;

std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::string read(const stdfs::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

void put(const stdfs::path& path, std::string_view text) { std::ofstream(path, std::ios::binary) << text; }

mode_t mode_of(const stdfs::path& path) {
  struct stat info {};
  ::stat(path.c_str(), &info);
  return info.st_mode & 07777;
}

mode_t current_umask() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

class FileWriter : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/kestrune-writer-XXXXXX";
    m_folder = ::mkdtemp(name);
    stdfs::permissions(m_folder, stdfs::perms::owner_all | stdfs::perms::group_read |
                                     stdfs::perms::group_exec | stdfs::perms::others_read |
                                     stdfs::perms::others_exec);
  }
  void TearDown() override {
    std::error_code ignored;
    stdfs::permissions(m_folder / "locked", stdfs::perms::owner_all, ignored);
    stdfs::remove_all(m_folder, ignored);
  }

  std::vector<std::string> entries() const {
    std::vector<std::string> names;
    for (const auto& entry : stdfs::directory_iterator(m_folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

  std::expected<void, std::string> write(const stdfs::path& path, std::string_view text,
                                         WriteOptions options = {}) {
    return write_file(path, path.string(), bytes_of(text), options);
  }

  stdfs::path m_folder;
};

TEST_F(FileWriter, ANewFileHoldsTheBytesAsTheyAreWithTheUsualMode) {
  const auto path = m_folder / "inventory-2024-03-10.csv";
  const std::string text = "Item Number,Name\nITM-0001,\"Lamp \"\"big\"\"\"\r\n\xC3\xA9";
  ASSERT_TRUE(write(path, text));
  EXPECT_EQ(read(path), text);
  EXPECT_EQ(mode_of(path), 0666 & ~current_umask());
  EXPECT_EQ(entries(), std::vector<std::string>{"inventory-2024-03-10.csv"});

  ASSERT_TRUE(write(m_folder / "private.csv", "x", WriteOptions{.mode = 0600}));
  EXPECT_EQ(mode_of(m_folder / "private.csv"), 0600 & ~current_umask());
}

TEST_F(FileWriter, ReplacingAFileReplacesItWholeAndKeepsItsMode) {
  const auto path = m_folder / "a.csv";
  put(path, "a much longer old content that must not survive in part");
  ::chmod(path.c_str(), 0640);
  ASSERT_TRUE(write(path, "new"));
  EXPECT_EQ(read(path), "new");
  EXPECT_EQ(mode_of(path), 0640u);
  EXPECT_EQ(entries(), std::vector<std::string>{"a.csv"});
}

// Regression: a write in place cut the old file to nothing before the first byte of the new
// text, so a write that failed part-way left the user's file emptied or cut short.
TEST_F(FileWriter, AWriteThatFailsPartWayLeavesTheOldFileAsItWas) {
  const auto path = m_folder / "a.csv";
  put(path, "old");
  struct rlimit saved {};
  ::getrlimit(RLIMIT_FSIZE, &saved);
  auto* oldHandler = ::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = saved;
  small.rlim_cur = 4096;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  auto written = write(path, std::string(64 * 1024, 'x'));
  ::setrlimit(RLIMIT_FSIZE, &saved);
  ::signal(SIGXFSZ, oldHandler);

  ASSERT_FALSE(written);
  EXPECT_EQ(written.error(), "failed to write bytes to file at path: " + path.string() +
                                 " with error: File too large (os error 27)");
  EXPECT_EQ(read(path), "old");
  EXPECT_EQ(entries(), std::vector<std::string>{"a.csv"});
}

// Runs the body with the effective user "nobody" when the test runs as root, for whom every
// folder is writable.
template <class Body>
void as_unprivileged_user(Body body) {
  const bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::seteuid(65534), 0);
  }
  body();
  if (root) {
    ASSERT_EQ(::seteuid(0), 0);
  }
}

TEST_F(FileWriter, OpenFailuresCarryTheSystemsReasonAndNumber) {
  const auto locked = m_folder / "locked";
  stdfs::create_directory(locked);
  stdfs::permissions(locked, stdfs::perms::owner_read | stdfs::perms::owner_exec | stdfs::perms::group_read |
                                 stdfs::perms::group_exec | stdfs::perms::others_read |
                                 stdfs::perms::others_exec);
  as_unprivileged_user([&] {
    auto written = write(locked / "a.csv", "x");
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error(), "failed to open file at path: " + (locked / "a.csv").string() +
                                   " with error: Permission denied (os error 13)");
  });
  EXPECT_FALSE(stdfs::exists(locked / "a.csv"));

  put(m_folder / "there.csv", "kept");
  auto exclusive = write(m_folder / "there.csv", "x", WriteOptions{.createNew = true});
  ASSERT_FALSE(exclusive);
  EXPECT_EQ(exclusive.error(), "failed to open file at path: " + (m_folder / "there.csv").string() +
                                   " with error: File exists (os error 17)");
  EXPECT_EQ(read(m_folder / "there.csv"), "kept");

  auto missing = write(m_folder / "missing.csv", "x", WriteOptions{.create = false});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "failed to open file at path: " + (m_folder / "missing.csv").string() +
                                 " with error: No such file or directory (os error 2)");

  auto folder = write(locked, "x");
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error(),
            "failed to open file at path: " + locked.string() + " with error: Is a directory (os error 21)");
}

TEST_F(FileWriter, AppendingAddsToTheEnd) {
  const auto path = m_folder / "log.txt";
  put(path, "one\n");
  ASSERT_TRUE(write(path, "two\n", WriteOptions{.append = true}));
  EXPECT_EQ(read(path), "one\ntwo\n");
  ASSERT_TRUE(write(m_folder / "fresh.txt", "first", WriteOptions{.append = true}));
  EXPECT_EQ(read(m_folder / "fresh.txt"), "first");
}

TEST_F(FileWriter, ALinkLeftAtTheTargetIsReplacedNotFollowed) {
  const auto path = m_folder / "a.csv";
  const auto elsewhere = m_folder / "elsewhere.csv";
  stdfs::create_symlink(elsewhere, path);
  ASSERT_TRUE(write(path, "new"));
  EXPECT_FALSE(stdfs::is_symlink(path));
  EXPECT_EQ(read(path), "new");
  EXPECT_FALSE(stdfs::exists(elsewhere));

  // Appending does not follow it either.
  const auto link = m_folder / "b.csv";
  stdfs::create_symlink(elsewhere, link);
  auto appended = write(link, "x", WriteOptions{.append = true});
  ASSERT_FALSE(appended);
  EXPECT_EQ(appended.error(), "failed to open file at path: " + link.string() +
                                  " with error: Too many levels of symbolic links (os error 40)");
  EXPECT_FALSE(stdfs::exists(elsewhere));
}

// Regression: a path that had become a FIFO was opened for writing in the ordinary, blocking
// way, which waits for a reader for good and so held a worker; with a reader, the bytes went
// into the pipe and the write reported success. A device took them just the same.
TEST_F(FileWriter, OnlyRegularFilesAreWrittenAndNothingWaitsForAReader) {
  const auto fifo = m_folder / "report.csv";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  const auto pipeRefusal = "failed to open file at path: " + fifo.string() + " with error: not a regular file: fifo";
  struct Case {
    const char* name;
    stdfs::path path;
    bool append;
    std::string error;
  };
  const Case cases[] = {
      {"a FIFO with a reader", fifo, false, pipeRefusal},
      {"appending to a FIFO", fifo, true, pipeRefusal},
      {"a device", "/dev/null", false,
       "failed to open file at path: /dev/null with error: not a regular file: character special file"},
  };
  for (const Case& c : cases) {
    auto written = write(c.path, "x", WriteOptions{.append = c.append});
    ASSERT_FALSE(written) << c.name;
    EXPECT_EQ(written.error(), c.error) << c.name;
  }
  char got = 0;
  EXPECT_EQ(::read(reader, &got, 1), 0) << "nothing went into the pipe";
  ::close(reader);
  // Without a reader, an ordinary open would wait here for good.
  auto written = write(fifo, "x");
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error(), pipeRefusal);
}

// Regression: the folder was reached by its path text, so a folder on the way that had become a
// link since the scope check took the write to wherever the link pointed.
TEST_F(FileWriter, AFolderOnTheWayThatBecameALinkStopsTheWrite) {
  stdfs::create_directory(m_folder / "other");
  stdfs::create_directory_symlink(m_folder / "other", m_folder / "dir");
  auto written = write(m_folder / "dir" / "report.csv", "x");
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error(), "failed to open file at path: " + (m_folder / "dir" / "report.csv").string() +
                                 " with error: Not a directory (os error 20)");
  EXPECT_FALSE(stdfs::exists(m_folder / "other" / "report.csv"));
}

struct FileIdentity {
  ino_t inode = 0;
  uid_t owner = 0;
};

FileIdentity identity_of(const stdfs::path& path) {
  struct stat info {};
  ::stat(path.c_str(), &info);
  return {info.st_ino, info.st_uid};
}

// Regression: every existing file was replaced by a new one renamed over it, which fails in a
// folder the user may not add to ("Permission denied" for a file they may write), leaves a
// second name of the file (a hard link) with the old text, and hands the file to the writer.
// Such files are written in place; a file the folder lets be replaced still is.
TEST_F(FileWriter, AFileThatCannotBeReplacedIsWrittenInPlaceAndKeepsItsIdentity) {
  constexpr uid_t kNobody = 65534;
  const bool root = ::geteuid() == 0;
  const auto shared = m_folder / "shared";
  const auto locked = m_folder / "locked";
  stdfs::create_directory(shared);
  stdfs::permissions(shared, stdfs::perms::all);
  stdfs::create_directory(locked);
  struct Case {
    const char* name;
    stdfs::path path;
    std::function<void()> before;
    bool asNobody;
    bool sameFile;
    std::function<void()> check;
  };
  const auto otherName = m_folder / "second name.csv";
  const Case cases[] = {
      {"a writable file in a folder the user may not write", locked / "a.csv",
       [&] {
         ::chmod((locked / "a.csv").c_str(), 0666);
         ::chmod(locked.c_str(), 0555);
       },
       true, true, {}},
      {"a file with a second name", m_folder / "linked.csv",
       [&] { stdfs::create_hard_link(m_folder / "linked.csv", otherName); }, false, true,
       [&] { EXPECT_EQ(read(otherName), "new"); }},
      {"a file of another owner in a folder the user may write", shared / "theirs.csv",
       [&] { ::chmod((shared / "theirs.csv").c_str(), 0666); }, true, true, {}},
      {"the user's own file in their own folder", shared / "mine.csv",
       // The group stays the writer's own (only the effective user changes below).
       [&] { (void)::chown((shared / "mine.csv").c_str(), kNobody, ::getegid()); }, true, false, {}},
  };
  for (const Case& c : cases) {
    // Only root can make a file that another user owns.
    if (!root && c.path.parent_path() == shared && c.sameFile) continue;
    put(c.path, "an older and much longer text");
    c.before();
    const FileIdentity before = identity_of(c.path);
    std::expected<void, std::string> written;
    if (c.asNobody && root) {
      ASSERT_EQ(::seteuid(kNobody), 0);
      written = write(c.path, "new");
      ASSERT_EQ(::seteuid(0), 0);
    } else {
      written = write(c.path, "new");
    }
    ASSERT_TRUE(written) << c.name << ": " << written.error();
    EXPECT_EQ(read(c.path), "new") << c.name;
    const FileIdentity after = identity_of(c.path);
    EXPECT_EQ(after.inode == before.inode, c.sameFile) << c.name;
    EXPECT_EQ(after.owner, before.owner) << c.name;
    if (c.check) c.check();
  }
  EXPECT_EQ(entries(), (std::vector<std::string>{"linked.csv", "locked", "second name.csv", "shared"}));
  EXPECT_EQ(stdfs::directory_iterator(locked)->path().filename(), "a.csv");
}

}  // namespace
}  // namespace kestrune::fs
