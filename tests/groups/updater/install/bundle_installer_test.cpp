/*
 * Checks how BundleInstaller replaces an installed application folder with one unpacked from a
 * gzip tar. The fixture builds a small installed Kestrune.app in a temporary folder and records
 * its files; after each install the tests compare both the folder's contents and what lies beside
 * it with that record. FolderMoves hooks (exchange, rename, reached) let a test refuse a move or
 * raise SIGKILL at a chosen step. FakePrivileged plays the privileged replacement and counts how
 * often it is asked. Further tests cover clear_unfinished_installations, the pkexec script,
 * archive checks and application_folder_of.
 */
#include "groups/updater/install/bundle_installer.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <map>

#include <gtest/gtest.h>

#include "context/hand_written_binary_list.hpp"
#include "groups/updater/install/bundle_location.hpp"
#include "groups/updater/updater_test_support.hpp"

namespace kestrune::updater {
namespace {

using namespace testing;

// Stands in for the administrator prompt: accepts (and replaces as the platform would) or declines.
class FakePrivileged : public PrivilegedReplacement {
 public:
  explicit FakePrivileged(bool accept) : m_accept(accept) {}
  // calls is counted even when the fake declines, so the tests can check that the privileged road
  // was tried exactly once. When it accepts, it deletes the old folder and renames the new one
  // into its place.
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

// The parse result is dereferenced without a check, so callers must pass valid version text.
SemanticVersion version(std::string_view text) { return *SemanticVersion::parse(text); }

std::error_code refused(std::errc code) { return std::make_error_code(code); }

// Every file below `root` with its contents, so that a folder can be compared whole.
std::map<std::string, std::string> files_of(const fs::path& root) {
  std::map<std::string, std::string> files;
  // Keys are relative to root, so two folders at different places compare equal. Only regular
  // files are kept, which means folders and links are not compared.
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (entry.is_regular_file())
      files[entry.path().lexically_relative(root).string()] = read_file(entry.path());
  }
  return files;
}

unsigned mode_of(const fs::path& path) {
  struct stat status {};
  stat(path.c_str(), &status);
  // Masking with 07777 keeps the permission, setuid, setgid and sticky bits and drops the file
  // type: a directory with st_mode 040755 gives 0755. The stat result is not checked.
  return status.st_mode & 07777;
}

class BundleInstallerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    write_file(app / "Contents/MacOS/kestrune", "old program");
    write_file(app / "Contents/Info.plist", "old plist");
    // The mode is set to a known value so that later checks on the folder's mode start from 0755.
    fs::permissions(app, static_cast<fs::perms>(0755));
    oldFiles = files_of(app);
  }
  // What an install leaves behind beside the application folder: nothing but the folder.
  std::vector<std::string> beside_app() const {
    std::vector<std::string> names;
    // Only the top level is listed, and names starting with a dot are included, so any leftover
    // work or backup folder makes the result differ from {"Kestrune.app"}.
    for (const auto& entry : fs::directory_iterator(apps.path()))
      names.push_back(entry.path().filename().string());
    return names;
  }
  std::expected<void, std::string> install(FolderMoves moves = system_folder_moves(),
                                           std::string_view offered = "1.0.2") const {
    // Each call builds a fresh installer around declines, so any privileged step fails unless a
    // test supplies its own replacement.
    return BundleInstaller(declines, std::move(moves)).install(update, app, version(offered));
  }

  TempFolder apps;
  fs::path app = apps / "Kestrune.app";
  std::shared_ptr<FakePrivileged> declines = std::make_shared<FakePrivileged>(false);
  // The archive's top folder is named "Kestrune 1.0.2.app", not Kestrune.app, so a passing install
  // shows that the installed folder's own name is kept.
  ByteVector update =
      make_tar_gz({folder_entry("Kestrune 1.0.2.app/"),
                   file_entry("Kestrune 1.0.2.app/Contents/MacOS/kestrune", "new program", 0755),
                   info_list_entry("Kestrune 1.0.2.app/", "1.0.2")});
  std::map<std::string, std::string> oldFiles;
};

TEST_F(BundleInstallerTest, ReplacesTheFolderUnderItsOwnNameWhateverTheArchivesTopFolderIsCalled) {
  // The folder is back-dated by a day so that the touch is visible even with coarse file time
  // stamps.
  fs::last_write_time(app, fs::file_time_type::clock::now() - std::chrono::hours(24));
  const auto before = fs::last_write_time(app);
  ASSERT_TRUE(install().has_value());
  EXPECT_EQ(read_file(app / "Contents/MacOS/kestrune"), "new program");
  EXPECT_NE(read_file(app / "Contents/Info.plist").find("<string>1.0.2</string>"), std::string::npos);
  EXPECT_GT(fs::last_write_time(app), before);  // touched
  EXPECT_EQ(beside_app(), std::vector<std::string>{"Kestrune.app"});
  // Zero calls shows that the install never fell back to the privileged road.
  EXPECT_EQ(declines->calls, 0);
}

TEST_F(BundleInstallerTest, TheNewFolderKeepsTheInstalledFoldersMode) {
  // Each pass installs on top of the previous pass's result, so the mode has to be taken from
  // whichever folder is installed at that moment.
  for (const unsigned mode : {0755u, 0750u, 0711u}) {
    fs::permissions(app, static_cast<fs::perms>(mode));
    ASSERT_TRUE(install().has_value());
    EXPECT_EQ(mode_of(app), mode) << std::oct << mode;
  }
}

TEST_F(BundleInstallerTest, AFolderThatIsNotTheOfferedVersionIsNotInstalled) {
  struct Case {
    std::string name;
    ByteVector archive;
    std::string offered;
    std::string error;
  };
  // Every case gets the same top folder and program, so the cases differ only in their Info.plist.
  const auto folder = [](std::vector<TarEntry> entries) {
    entries.insert(entries.begin(),
                   {folder_entry("K.app/"), file_entry("K.app/Contents/MacOS/kestrune", "x", 0755)});
    return make_tar_gz(entries);
  };
  // A pre-release ranks below its release (1.0.2-rc.1 < 1.0.2), so either one offered as the other
  // is refused. 1.0.2+7 is the release 1.0.2, which differs from 1.0.2-rc.1.
  const Case cases[] = {
      {"an older release offered as a newer one", folder({info_list_entry("K.app/", "1.0.0")}), "9.9.9",
       "its application folder is version 1.0.0, not the offered 9.9.9"},
      {"a pre-release offered as its release", folder({info_list_entry("K.app/", "1.0.2-rc.1")}), "1.0.2",
       "its application folder is version 1.0.2-rc.1, not the offered 1.0.2"},
      {"a release offered as its pre-release", folder({info_list_entry("K.app/", "1.0.2+7")}), "1.0.2-rc.1",
       "its application folder is version 1.0.2+7, not the offered 1.0.2-rc.1"},
      {"no Info.plist", folder({}), "1.0.2", "Info.plist`: No such file or directory"},
      {"not a property list", folder({file_entry("K.app/Contents/Info.plist", "1.0.2")}), "1.0.2",
       "is not a property list"},
      {"no version in it", folder({info_list_entry("K.app/", "latest")}), "1.0.2", "has no valid version"},
      // A few hundred bytes that the list reader would expand to 2^23 arrays (seconds and
      // gigabytes) are refused before it reads them.
      {"a binary list whose arrays each hold the next twice",
       folder({file_entry("K.app/Contents/Info.plist",
                          hand_written::doubling_list({{"CFBundleShortVersionString", "1.0.2"}}, 23))}),
       "1.0.2", "is not a property list"},
  };
  for (const auto& c : cases) {
    const auto installed = BundleInstaller(declines).install(c.archive, app, version(c.offered));
    ASSERT_FALSE(installed.has_value()) << c.name;
    EXPECT_TRUE(installed.error().starts_with("The update cannot be installed: ")) << installed.error();
    EXPECT_NE(installed.error().find(c.error), std::string::npos) << c.name << ": " << installed.error();
    // The old files are unchanged and nothing is left beside them, so every refusal happens before
    // anything is moved.
    EXPECT_EQ(files_of(app), oldFiles) << c.name;
    EXPECT_EQ(beside_app(), std::vector<std::string>{"Kestrune.app"}) << c.name;
  }
}

// Build metadata gives a version no precedence: a folder that differs from the offer in it alone
// is the offered release (this was refused after its download, at every retry alike).
TEST_F(BundleInstallerTest, AFolderThatDiffersFromTheOfferOnlyInBuildMetadataIsInstalled) {
  struct Case {
    std::string folder;
    std::string offered;
  };
  // In each pair the numbers and pre-release parts match, and only the text after '+' differs.
  const Case cases[] = {{"1.0.2", "1.0.2+1"}, {"1.0.2+7", "1.0.2"}, {"1.0.2-rc.1+a", "1.0.2-rc.1+b"}};
  for (const auto& c : cases) {
    const ByteVector archive =
        make_tar_gz({folder_entry("K.app/"), file_entry("K.app/Contents/MacOS/kestrune", c.folder, 0755),
                     info_list_entry("K.app/", c.folder)});
    const auto installed = BundleInstaller(declines).install(archive, app, version(c.offered));
    ASSERT_TRUE(installed.has_value()) << c.folder << " offered as " << c.offered << ": " << installed.error();
    EXPECT_EQ(read_file(app / "Contents/MacOS/kestrune"), c.folder);
  }
}

TEST_F(BundleInstallerTest, WhereTheFileSystemCannotExchangeTwoRenamesDoItAndAFailureMovesTheOldBack) {
  int renames = 0;
  FolderMoves moves = system_folder_moves();
  // Refusing exchange with invalid_argument sends the installer down the two-rename road.
  moves.exchange = [](const fs::path&, const fs::path&) { return refused(std::errc::invalid_argument); };
  // The first rename (the old folder aside) works; putting the new one in place fails once.
  moves.rename = [&](const fs::path& from, const fs::path& to) {
    // renames is captured by reference and never reset, so only the second rename over both
    // installs fails. The second install's renames are numbers 3 and 4, and both succeed.
    if (++renames == 2) return refused(std::errc::io_error);
    return system_folder_moves().rename(from, to);
  };
  const auto installed = install(moves);
  ASSERT_FALSE(installed.has_value());
  // EIO is 5, so the message carries the error's text followed by its number.
  EXPECT_EQ(installed.error(), refused(std::errc::io_error).message() + " (os error 5)");
  EXPECT_EQ(files_of(app), oldFiles);
  EXPECT_EQ(beside_app(), std::vector<std::string>{"Kestrune.app"});

  ASSERT_TRUE(install(moves).has_value());
  EXPECT_EQ(read_file(app / "Contents/MacOS/kestrune"), "new program");
  // The 0755 set in SetUp passes to the new folder on the rename road too.
  EXPECT_EQ(mode_of(app), 0755u);
  EXPECT_EQ(beside_app(), std::vector<std::string>{"Kestrune.app"});
}

// The process is killed (SIGKILL) as each step is reached, in a child; the application folder
// is then wholly the old or wholly the new version, and the next start clears what is left.
// Where the file system cannot exchange, the kill between the two renames is tried too: that
// start puts the old folder back.
TEST_F(BundleInstallerTest, AKillAtAnyStepLeavesTheOldOrTheNewFolderWhole) {
  // The expected result comes from a real install into a scratch copy, so it includes whatever the
  // installer writes, such as the rewritten Info.plist, without spelling it out here.
  const auto newFiles = [&] {
    TempFolder scratch;
    fs::copy(app, scratch / "Kestrune.app", fs::copy_options::recursive);
    EXPECT_TRUE(
        BundleInstaller(declines).install(update, scratch / "Kestrune.app", version("1.0.2")).has_value());
    return files_of(scratch / "Kestrune.app");
  }();
  enum class Road { Exchange, TwoRenames };
  struct Case {
    Road road;
    int killAt;  // the step (InstallStep) or, for the renames, the rename after which it dies
  };
  std::vector<Case> cases;
  // One exchange case is made for each value from 0 through Cleared. The rename road adds a kill
  // after rename 1 (old folder set aside) and after rename 2.
  for (int step = 0; step <= static_cast<int>(InstallStep::Cleared); ++step)
    cases.push_back({Road::Exchange, step});
  for (int rename = 1; rename <= 2; ++rename) cases.push_back({Road::TwoRenames, rename});

  for (const auto& c : cases) {
    const std::string name =
        (c.road == Road::Exchange ? "exchange, step " : "renames, after rename ") + std::to_string(c.killAt);
    FolderMoves moves = system_folder_moves();
    if (c.road == Road::Exchange) {
      // SIGKILL cannot be caught, so nothing after the chosen step runs: no cleanup and no
      // destructors.
      moves.reached = [&c](InstallStep step) {
        if (static_cast<int>(step) == c.killAt) raise(SIGKILL);
      };
    } else {
      moves.exchange = [](const fs::path&, const fs::path&) { return refused(std::errc::invalid_argument); };
      // The mutable counter lives inside this copy of the lambda. The rename is done before the
      // kill, so the process dies just after that rename has completed.
      moves.rename = [&c, renames = 0](const fs::path& from, const fs::path& to) mutable {
        const auto error = system_folder_moves().rename(from, to);
        if (++renames == c.killAt) raise(SIGKILL);
        return error;
      };
    }
    // Forking lets the kill end only the child, and the parent then inspects the disk.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      (void)BundleInstaller(declines, moves).install(update, app, version("1.0.2"));
      // If install returns without reaching the kill, the child exits with 0, and the WIFSIGNALED
      // assertion below fails.
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << name;
    // This is checked only on the exchange road: after the first of the two renames no folder is
    // in place until the next start restores the old one.
    if (c.road == Road::Exchange) {
      ASSERT_TRUE(fs::exists(app)) << name;
      const auto now = files_of(app);
      EXPECT_TRUE(now == oldFiles || now == newFiles) << name;
      // From Swapped onward the new folder must be in place; before that, the old one.
      EXPECT_EQ(now == newFiles, c.killAt >= static_cast<int>(InstallStep::Swapped)) << name;
    }

    // This stands for the next start of the program, which must leave exactly one whole folder and
    // nothing beside it.
    clear_unfinished_installations(app);
    ASSERT_TRUE(fs::exists(app)) << name;
    const auto now = files_of(app);
    EXPECT_TRUE(now == oldFiles || now == newFiles) << name;
    EXPECT_EQ(beside_app(), std::vector<std::string>{"Kestrune.app"}) << name;

    // Back to the old version for the next case.
    fs::remove_all(app);
    for (const auto& [file, text] : oldFiles) write_file(app / file, text);
    // Writing the files back leaves the mode to the umask, so it is reset to the 0755 that SetUp
    // gave.
    fs::permissions(app, static_cast<fs::perms>(0755));
  }
}

TEST_F(BundleInstallerTest, TheStartKeepsTheWorkFolderOfAnInstallationThatStillRuns) {
  // Three leftover work folders are made, of which only "held" is locked, plus a file without the
  // leading dot that the start must leave alone.
  write_file(apps / ".kestrune-update-held/new/x", "running");
  write_file(apps / ".kestrune-update-left/new/x", "killed");
  write_file(apps / ".kestrune-update-backup-AbC123/current_app/x", "an earlier version's");
  write_file(apps / "kestrune-update-notes", "not ours");
  // An exclusive flock on the folder stands in for an install that is still running, and
  // clear_unfinished_installations must skip a folder whose lock it cannot take. Closing the
  // descriptor afterwards releases the lock.
  const int held = open((apps / ".kestrune-update-held").c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  clear_unfinished_installations(app);
  close(held);
  EXPECT_EQ(read_file(apps / ".kestrune-update-held/new/x"), "running");
  EXPECT_FALSE(fs::exists(apps / ".kestrune-update-left"));
  EXPECT_FALSE(fs::exists(apps / ".kestrune-update-backup-AbC123"));
  EXPECT_EQ(read_file(apps / "kestrune-update-notes"), "not ours");
  EXPECT_EQ(files_of(app), oldFiles);
}

TEST_F(BundleInstallerTest, ADeclinedPrivilegedStepLeavesTheOldFolderInPlace) {
  FolderMoves denied = system_folder_moves();
  // permission_denied from exchange makes the installer turn to the privileged replacement.
  denied.exchange = [](const fs::path&, const fs::path&) { return refused(std::errc::permission_denied); };
  const auto installed = install(denied);
  ASSERT_FALSE(installed.has_value());
  EXPECT_EQ(installed.error(), kPrivilegedMoveFailed);
  EXPECT_EQ(declines->calls, 1);
  EXPECT_EQ(files_of(app), oldFiles);
  EXPECT_EQ(beside_app(), std::vector<std::string>{"Kestrune.app"});

  const auto accepts = std::make_shared<FakePrivileged>(true);
  // The same refusing moves with an accepting fake: the fake's remove and rename do the
  // replacement.
  ASSERT_TRUE(BundleInstaller(accepts, denied).install(update, app, version("1.0.2")).has_value());
  EXPECT_EQ(read_file(app / "Contents/MacOS/kestrune"), "new program");
  EXPECT_EQ(beside_app(), std::vector<std::string>{"Kestrune.app"});
}

// The pkexec road's own script, run by a stand-in for pkexec that runs its arguments as they
// are, with only the tools it names on PATH: the folders trade places in one step (or, without
// perl, by two renames, said on standard error) and the new one keeps the installed one's mode
// and owner.
TEST_F(BundleInstallerTest, ThePrivilegedScriptReplacesTheFolderKeepingModeAndOwner) {
  // Ownership can be set and checked only when the tests run as root.
  const bool root = geteuid() == 0;
  FolderMoves denied = system_folder_moves();
  denied.exchange = [](const fs::path&, const fs::path&) { return refused(std::errc::permission_denied); };
  for (const bool withPerl : {true, false}) {
    TempFolder tools;
    fs::create_directory(tools / "bin");
    std::vector<std::string> names = {"mkdir", "mv", "chown", "rm"};
    if (withPerl) names.push_back("perl");
    for (const auto& name : names) {
      // Each tool is linked from the first of /usr/bin or /bin that has it.
      for (const char* folder : {"/usr/bin/", "/bin/"}) {
        if (fs::exists(folder + name)) {
          fs::create_symlink(folder + name, tools / "bin" / name);
          break;
        }
      }
    }
    write_file(tools / "pkexec", "#!/bin/sh\nPATH='" + (tools / "bin").string() + "' exec \"$@\" 2>'" +
                                     (tools / "stderr").string() + "'\n");
    fs::permissions(tools / "pkexec", static_cast<fs::perms>(0755));
    // 0751 differs from the 0755 that SetUp set, so keeping it shows that the mode really came
    // across.
    fs::permissions(app, static_cast<fs::perms>(0751));
    if (root) {
      // These ids are not the runner's own, so finding them on the new folder shows that the
      // script copied the owner.
      ASSERT_EQ(lchown(app.c_str(), 4321, 4322), 0);
    }

    ASSERT_TRUE(BundleInstaller(make_system_replacement(tools / "pkexec"), denied)
                    .install(update, app, version("1.0.2"))
                    .has_value())
        << read_file(tools / "stderr");
    EXPECT_EQ(read_file(app / "Contents/MacOS/kestrune"), "new program");
    EXPECT_EQ(read_file(tools / "stderr").find("two renames") != std::string::npos, !withPerl)
        << read_file(tools / "stderr");
    EXPECT_EQ(mode_of(app), 0751u);
    if (root) {
      // Both the folder and a file deep inside it are checked, so the owner has to be applied
      // throughout the tree.
      for (const auto& path : {app, app / "Contents/MacOS/kestrune"}) {
        struct stat status {};
        ASSERT_EQ(lstat(path.c_str(), &status), 0);
        EXPECT_EQ(status.st_uid, 4321u) << path;
        EXPECT_EQ(status.st_gid, 4322u) << path;
      }
    }
    EXPECT_EQ(beside_app(), std::vector<std::string>{"Kestrune.app"});

    // Back to the old version for the next case.
    fs::remove_all(app);
    for (const auto& [file, text] : oldFiles) write_file(app / file, text);
  }
}

TEST_F(BundleInstallerTest, AFolderTheUserCannotWriteAsksForThePrivilegedStep) {
  // Removing the owner's write bit does not stop root.
  if (geteuid() == 0) GTEST_SKIP() << "root may write anywhere";
  // Without write access to the parent, no rename in it can succeed. The bit is restored before
  // any assertion, so that a failing assertion cannot leave a folder that TempFolder cannot
  // delete.
  fs::permissions(apps.path(), fs::perms::owner_write, fs::perm_options::remove);
  const auto installed = install();
  fs::permissions(apps.path(), fs::perms::owner_write, fs::perm_options::add);
  ASSERT_FALSE(installed.has_value());
  EXPECT_EQ(installed.error(), kPrivilegedMoveFailed);
  EXPECT_EQ(declines->calls, 1);
  EXPECT_EQ(files_of(app), oldFiles);
}

TEST_F(BundleInstallerTest, AHostileOrBrokenArchiveLeavesTheInstalledFolderUntouched) {
  // The three archives are an entry that climbs out with "../..", bytes that are not gzip, and an
  // empty vector.
  for (const auto& archive : {make_tar_gz({folder_entry("K.app/"), file_entry("K.app/../../escape", "x")}),
                              bytes_of("not a gzip tar"), ByteVector{}}) {
    ASSERT_FALSE(BundleInstaller(declines).install(archive, app, version("1.0.2")).has_value());
    EXPECT_EQ(files_of(app), oldFiles);
    EXPECT_EQ(beside_app(), std::vector<std::string>{"Kestrune.app"});
  }
}

TEST(BundleLocation, OnlyAProgramInsideAnApplicationFolderHasOne) {
  EXPECT_EQ(application_folder_of("/opt/Kestrune.app/Contents/MacOS/kestrune"),
            fs::path("/opt/Kestrune.app"));
  // The path is normalised lexically first, so "apps/../" collapses and the folder found is
  // /opt/Other.app.
  EXPECT_EQ(application_folder_of("/opt/apps/../Other.app/Contents/MacOS/x"), fs::path("/opt/Other.app"));
  // Each of these lacks the full "<name>.app/Contents/MacOS/<program>" shape, or, like
  // "/opt/.app", has nothing before ".app".
  for (const char* outside :
       {"/work/build/desktop/kestrune", "/opt/Kestrune/Contents/MacOS/kestrune", "/Contents/MacOS/kestrune",
        "/opt/Kestrune.app/MacOS/kestrune", "kestrune", "/opt/.app/Contents/MacOS/kestrune"}) {
    EXPECT_EQ(application_folder_of(outside), std::nullopt) << outside;
  }
  EXPECT_NE(not_in_application_folder("/work/build/kestrune").find("not inside an application folder"),
            std::string::npos);
}

}  // namespace
}  // namespace kestrune::updater
