/*
 * Tests BundleInstaller, which unpacks a gzip tar update and puts it in place of an installed
 * application folder, and application_folder_of. Each fixture test starts from an old folder
 * holding two files. The installer is given a PrivilegedReplacement to fall back on, and tests may
 * also pass a FolderMove to make chosen moves fail. After success or failure, a test checks that
 * only the application folder remains beside it.
 */
#include "groups/updater/bundle_installer.hpp"

#include <gtest/gtest.h>

#include "groups/updater/bundle_location.hpp"
#include "updater_test_support.hpp"

namespace kestrune::updater {
namespace {

using namespace testing;

// Stands in for the administrator prompt: accepts (and replaces as the platform would) or declines.
class FakePrivileged : public PrivilegedReplacement {
 public:
  explicit FakePrivileged(bool accept) : m_accept(accept) {}
  // Every call is counted, declined or not, so a test can check the prompt was reached; accepting
  // removes the installed folder and renames the replacement onto its path.
  bool replace(const fs::path& installed, const fs::path& replacement) override {
    ++calls;
    if (!m_accept) return false;
    fs::remove_all(installed);
    fs::rename(replacement, installed);
    return true;
  }
  int calls = 0;

 private:
  bool m_accept;
};

class BundleInstallerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    write_file(app / "Contents/MacOS/kestrune", "old program");
    write_file(app / "Contents/Info.plist", "old plist");
  }
  // What an install leaves behind beside the application folder: nothing but the folder.
  std::vector<std::string> beside_app() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(apps.path())) names.push_back(entry.path().filename().string());
    return names;
  }

  TempFolder apps;
  fs::path app = apps / "Kestrune.app";
  // Held by shared pointer so the test keeps a handle and can read calls after the installer has
  // used it; refusing means any install that reaches it fails.
  std::shared_ptr<FakePrivileged> declines = std::make_shared<FakePrivileged>(false);
  // The archive's top folder carries a version, unlike the installed folder, so an install has to
  // keep the installed folder's own name.
  ByteVector update = make_tar_gz({folder_entry("Kestrune 1.0.2.app/"),
                                   file_entry("Kestrune 1.0.2.app/Contents/MacOS/kestrune", "new program", 0755),
                                   file_entry("Kestrune 1.0.2.app/Contents/Info.plist", "new plist")});
};

TEST_F(BundleInstallerTest, ReplacesTheFolderUnderItsOwnNameWhateverTheArchivesTopFolderIsCalled) {
  // Backdating by a day makes the later-than check hold even where timestamps are coarse.
  fs::last_write_time(app, fs::file_time_type::clock::now() - std::chrono::hours(24));
  const auto before = fs::last_write_time(app);
  ASSERT_TRUE(BundleInstaller(declines).install(update, app).has_value());
  EXPECT_EQ(read_file(app / "Contents/MacOS/kestrune"), "new program");
  EXPECT_EQ(read_file(app / "Contents/Info.plist"), "new plist");
  EXPECT_GT(fs::last_write_time(app), before);  // touched
  EXPECT_EQ(beside_app(), std::vector<std::string>{"Kestrune.app"});
  EXPECT_EQ(declines->calls, 0);
}

TEST_F(BundleInstallerTest, AFailureAfterTheOldFolderWasMovedAsideMovesItBack) {
  int moves = 0;
  // The first move (the old folder into the backup) works; putting the new one in place fails.
  const FolderMove failsSecond = [&](const fs::path& from, const fs::path& to) {
    // moves is captured by reference, so the count persists across calls and across any copy of
    // the function; only the second move fails.
    if (++moves == 2) return std::make_error_code(std::errc::io_error);
    return plain_folder_move()(from, to);
  };
  const auto installed = BundleInstaller(declines, failsSecond).install(update, app);
  ASSERT_FALSE(installed.has_value());
  // The error text is the message followed by the errno value; EIO is 5 on Linux and macOS.
  EXPECT_EQ(installed.error(), std::make_error_code(std::errc::io_error).message() + " (os error 5)");
  EXPECT_EQ(read_file(app / "Contents/MacOS/kestrune"), "old program");
  EXPECT_EQ(beside_app(), std::vector<std::string>{"Kestrune.app"});
}

TEST_F(BundleInstallerTest, ADeclinedPrivilegedStepLeavesTheOldFolderInPlace) {
  // Every plain move is refused, so the installer has to turn to the privileged replacement.
  const FolderMove denied = [](const fs::path&, const fs::path&) {
    return std::make_error_code(std::errc::permission_denied);
  };
  const auto installed = BundleInstaller(declines, denied).install(update, app);
  ASSERT_FALSE(installed.has_value());
  EXPECT_EQ(installed.error(), kPrivilegedMoveFailed);
  EXPECT_EQ(declines->calls, 1);
  EXPECT_EQ(read_file(app / "Contents/MacOS/kestrune"), "old program");
  EXPECT_EQ(beside_app(), std::vector<std::string>{"Kestrune.app"});

  // The same refusing mover with an accepting replacement completes the install through replace
  // alone.
  const auto accepts = std::make_shared<FakePrivileged>(true);
  ASSERT_TRUE(BundleInstaller(accepts, denied).install(update, app).has_value());
  EXPECT_EQ(read_file(app / "Contents/MacOS/kestrune"), "new program");
  EXPECT_EQ(beside_app(), std::vector<std::string>{"Kestrune.app"});
}

TEST_F(BundleInstallerTest, AFolderTheUserCannotWriteAsksForThePrivilegedStep) {
  // Root ignores directory permissions, so the refused write this test needs would not happen.
  if (geteuid() == 0) GTEST_SKIP() << "root may write anywhere";
  // Without write permission on the parent, no rename in it can succeed; permission is restored
  // before the assertions, which may return early, so cleanup can still remove the folder.
  fs::permissions(apps.path(), fs::perms::owner_write, fs::perm_options::remove);
  const auto installed = BundleInstaller(declines).install(update, app);
  fs::permissions(apps.path(), fs::perms::owner_write, fs::perm_options::add);
  ASSERT_FALSE(installed.has_value());
  EXPECT_EQ(installed.error(), kPrivilegedMoveFailed);
  EXPECT_EQ(declines->calls, 1);
  EXPECT_EQ(read_file(app / "Contents/MacOS/kestrune"), "old program");
}

TEST_F(BundleInstallerTest, AHostileOrBrokenArchiveLeavesTheInstalledFolderUntouched) {
  // An entry escaping through .., bytes that are not gzip, and an empty archive must each fail
  // with the installed folder unchanged.
  for (const auto& archive : {make_tar_gz({folder_entry("K.app/"), file_entry("K.app/../../escape", "x")}),
                              bytes_of("not a gzip tar"), ByteVector{}}) {
    ASSERT_FALSE(BundleInstaller(declines).install(archive, app).has_value());
    EXPECT_EQ(read_file(app / "Contents/MacOS/kestrune"), "old program");
    EXPECT_EQ(beside_app(), std::vector<std::string>{"Kestrune.app"});
  }
}

TEST(BundleLocation, OnlyAProgramInsideAnApplicationFolderHasOne) {
  EXPECT_EQ(application_folder_of("/opt/Kestrune.app/Contents/MacOS/kestrune"), fs::path("/opt/Kestrune.app"));
  EXPECT_EQ(application_folder_of("/opt/apps/../Other.app/Contents/MacOS/x"), fs::path("/opt/Other.app"));
  // Rejected: no .app folder, a folder without the suffix, nothing before Contents, MacOS outside
  // Contents, a bare name, and a name that is only the suffix.
  for (const char* outside : {"/work/build/desktop/kestrune", "/opt/Kestrune/Contents/MacOS/kestrune",
                              "/Contents/MacOS/kestrune", "/opt/Kestrune.app/MacOS/kestrune", "kestrune",
                              "/opt/.app/Contents/MacOS/kestrune"}) {
    EXPECT_EQ(application_folder_of(outside), std::nullopt) << outside;
  }
  EXPECT_NE(not_in_application_folder("/work/build/kestrune").find("not inside an application folder"),
            std::string::npos);
}

}  // namespace
}  // namespace kestrune::updater
