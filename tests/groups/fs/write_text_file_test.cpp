// The file write as the page calls it: header decoding, the scope of paths the user chose in
// the save panel (or dropped on the window), and the exact error texts.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <functional>

#include "groups/group_calls.hpp"

namespace kestrune::testing {
namespace {

namespace stdfs = std::filesystem;

// Reads the file's bytes unchanged; a missing file reads as an empty string.
std::string read(const stdfs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

// Adds a fresh temporary folder per test to the GroupCalls fixture.
class WriteTextFile : public GroupCalls {
 protected:
  void SetUp() override {
    GroupCalls::SetUp();
    char name[] = "/tmp/kestrune-write-XXXXXX";
    m_folder = ::mkdtemp(name);
    // Open to every user, so that a case can run as one who may not write in a locked folder.
    stdfs::permissions(m_folder, stdfs::perms::owner_all | stdfs::perms::group_read |
                                     stdfs::perms::group_exec | stdfs::perms::others_read |
                                     stdfs::perms::others_exec);
  }
  // The locked folder is made writable first, because remove_all cannot delete entries inside a
  // folder without write permission. Errors are ignored since a test may not create that folder.
  void TearDown() override {
    std::error_code ignored;
    stdfs::permissions(m_folder / "locked", stdfs::perms::owner_all, ignored);
    stdfs::remove_all(m_folder, ignored);
  }

  // Chooses the path in the save panel and requires the panel to answer with it. The choice is
  // what later lets a write to that path through, as the never-chosen case shows.
  void choose(const stdfs::path& path) {
    ASSERT_EQ(choose_in_save_panel(path), Json({{"ok", path.string()}}));
  }

  stdfs::path m_folder;
};

// The two reply shapes: success carries null under "ok", failure carries its text under "error".
Json ok() { return Json({{"ok", nullptr}}); }
Json error(const std::string& text) { return Json({{"error", text}}); }

// locked/out.csv is chosen while its folder is still writable, and only then is the folder made
// read-only. The last case is therefore in scope and fails at the open, not at the scope check.
TEST_F(WriteTextFile, HeadersScopeAndErrors) {
  const stdfs::path chosen = m_folder / "chosen.csv";
  const stdfs::path elsewhere = m_folder / "elsewhere.csv";
  const stdfs::path globbed = m_folder / "[ab]*.csv";
  const stdfs::path locked = m_folder / "locked";
  choose(chosen);
  choose(globbed);
  stdfs::create_directory(locked);
  choose(locked / "out.csv");
  stdfs::permissions(locked, stdfs::perms::owner_read | stdfs::perms::owner_exec | stdfs::perms::group_read |
                                 stdfs::perms::group_exec | stdfs::perms::others_read |
                                 stdfs::perms::others_exec);

  struct Case {
    std::string name;
    std::function<void()> before;
    std::optional<std::string> pathHeader;
    std::string text;
    Json expected;
    std::function<void()> check;
    bool unprivileged = false;
  };
  // The path header carries the path encoded as a URI component.
  const std::string enc = uri_component(chosen.string());
  // The cases run in order over one folder and build on each other. The second write replaces the
  // first, and a later case turns chosen itself into a link, so reordering them changes the
  // outcomes.
  const Case cases[] = {
      {"missing path", {}, std::nullopt, "x", error("missing file path"), {}},
      {"a percent that starts no byte is taken as it is",
       {},
       uri_component(m_folder.string()) + "%2F%zz",
       "x",
       error("forbidden path: " + m_folder.string() + "/%zz"),
       [&] { EXPECT_FALSE(stdfs::exists(m_folder / "%zz")); }},
      {"not UTF-8", {}, "%2Ftmp%2F%FF.csv", "x", error("path is not a valid UTF-8"), {}},
      {"a path never chosen",
       {},
       uri_component(elsewhere.string()),
       "x",
       error("forbidden path: " + elsewhere.string()),
       [&] { EXPECT_FALSE(stdfs::exists(elsewhere)); }},
      {"the chosen path", {}, enc, "first", ok(), [&] { EXPECT_EQ(read(chosen), "first"); }},
      {"the chosen path written twice, replaced whole",
       {},
       enc,
       "2nd",
       ok(),
       [&] { EXPECT_EQ(read(chosen), "2nd"); }},
      {"the chosen path as a file URL",
       {},
       uri_component("file://" + chosen.string()),
       "by URL",
       ok(),
       [&] { EXPECT_EQ(read(chosen), "by URL"); }},
      {"a link to the chosen path writes the chosen file",
       [&] { stdfs::create_symlink(chosen, m_folder / "link.csv"); },
       uri_component((m_folder / "link.csv").string()), "through the link", ok(),
       [&] {
         // The write lands in the chosen file, and link.csv is still a link afterwards.
         EXPECT_EQ(read(chosen), "through the link");
         EXPECT_TRUE(stdfs::is_symlink(m_folder / "link.csv"));
       }},
      {"the chosen name made a link to elsewhere is refused",
       [&] {
         // The chosen name now resolves to an unchosen file, so the same path text is refused and
         // the other file keeps its text.
         stdfs::remove(chosen);
         std::ofstream(elsewhere) << "not yours";
         stdfs::create_symlink(elsewhere, chosen);
       },
       enc, "x", error("forbidden path: " + chosen.string()),
       [&] { EXPECT_EQ(read(elsewhere), "not yours"); }},
      {"glob characters of a chosen name match only themselves",
       [&] { std::ofstream(m_folder / "a.csv") << "kept"; }, uri_component((m_folder / "a.csv").string()),
       "x", error("forbidden path: " + (m_folder / "a.csv").string()),
       [&] { EXPECT_EQ(read(m_folder / "a.csv"), "kept"); }},
      {"the chosen name with glob characters",
       {},
       uri_component(globbed.string()),
       "literal",
       ok(),
       [&] { EXPECT_EQ(read(globbed), "literal"); }},
      {"a folder that cannot be written",
       {},
       uri_component((locked / "out.csv").string()),
       "x",
       error("failed to open file at path: " + (locked / "out.csv").string() +
             " with error: Permission denied (os error 13)"),
       [&] { EXPECT_FALSE(stdfs::exists(locked / "out.csv")); },
       /*unprivileged=*/true},
  };
  // before runs just ahead of its own call, after the earlier cases have changed the folder.
  for (const auto& c : cases) {
    if (c.before) c.before();
    // Root may write anywhere, so the locked folder is tried as the user "nobody".
    const bool drop = c.unprivileged && ::geteuid() == 0;
    if (drop) {
      ASSERT_EQ(::seteuid(65534), 0);
    }
    const Json got = write(c.pathHeader, c.text);
    // The effective user is restored before any expectation runs, so the checks and the next case
    // run as the original user again.
    if (drop) {
      ASSERT_EQ(::seteuid(0), 0);
    }
    EXPECT_EQ(got, c.expected) << c.name;
    if (c.check) c.check();
  }
}

// A write without options replaces the file, and append:true adds to it. The page's "undefined"
// means defaults, so the third write replaces both earlier lines.
TEST_F(WriteTextFile, TheOptionsHeaderAbsentUndefinedOrAppending) {
  const stdfs::path chosen = m_folder / "log.txt";
  choose(chosen);
  const std::string enc = uri_component(chosen.string());
  EXPECT_EQ(write(enc, "one\n", std::nullopt), ok());
  EXPECT_EQ(write(enc, "two\n", R"({"append":true})"), ok());
  EXPECT_EQ(read(chosen), "one\ntwo\n");
  EXPECT_EQ(write(enc, "three\n", "undefined"), ok());
  EXPECT_EQ(read(chosen), "three\n");

  // The text travels raw; a JSON body is not the text of a file.
  auto json = call("plugin:fs|write_text_file", {{"text", "x"}});
  json.headers["path"] = enc;
  EXPECT_EQ(finish(start(std::move(json))), error("the file's text must travel as the raw body"));
  EXPECT_EQ(read(chosen), "three\n");
}

// Dropping onto the window "main" brings a dropped folder's whole tree into scope, hidden names
// included, and a dropped file alone.
TEST_F(WriteTextFile, DroppedFilesAndFoldersBecomeWritable) {
  const stdfs::path folder = m_folder / "dropped";
  const stdfs::path file = m_folder / "single.csv";
  stdfs::create_directories(folder / "sub");
  std::ofstream(file) << "old";
  shell().files_dropped("main", {folder, file});

  EXPECT_EQ(write(uri_component((folder / "sub" / ".hidden.csv").string()), "deep"), ok());
  EXPECT_EQ(read(folder / "sub" / ".hidden.csv"), "deep");
  EXPECT_EQ(write(uri_component(file.string()), "new"), ok());
  EXPECT_EQ(read(file), "new");
  // A dropped file is itself alone; beside a dropped folder nothing is reachable.
  const stdfs::path beside = m_folder / "dropped-not.csv";
  EXPECT_EQ(write(uri_component(beside.string()), "x"), error("forbidden path: " + beside.string()));
  // Stepping out of the dropped folder with ".." is refused, and the error repeats the path as
  // sent, with ".." kept.
  const stdfs::path escape = folder / ".." / "escape.csv";
  EXPECT_EQ(write(uri_component(escape.string()), "x"), error("forbidden path: " + escape.string()));
}

}  // namespace
}  // namespace kestrune::testing
