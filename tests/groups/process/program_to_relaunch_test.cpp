// The program a relaunch starts: the one an application folder's Info.plist names, read at the
// moment of the relaunch, else the running one.
#include "groups/process/program_to_relaunch.hpp"

#include <gtest/gtest.h>
#include <plist/plist.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <fstream>
#include <vector>

#include "context/hand_written_binary_list.hpp"

namespace kestrune {
namespace {

namespace fs = std::filesystem;

std::string xml_list(const std::string& entries) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>" + entries +
         "</dict></plist>\n";
}

std::string binary_list(const char* executable) {
  plist_t root = plist_new_dict();
  plist_dict_set_item(root, "CFBundleExecutable", plist_new_string(executable));
  char* bytes = nullptr;
  std::uint32_t length = 0;
  plist_to_bin(root, &bytes, &length);
  std::string out(bytes, length);
  free(bytes);
  plist_free(root);
  return out;
}

// A binary list of `levels` arrays, each holding the next, the last one empty: written by hand,
// since the library's own writer recurses as deep as its reader does.
std::string nested_binary_list(std::size_t levels) {
  std::vector<hand_written::ListObject> objects;
  for (std::size_t level = 0; level < levels; ++level) objects.push_back(hand_written::array({level + 1}));
  objects.push_back(hand_written::array({}));
  return hand_written::binary_list(objects);
}

// A binary list whose top dictionary names the program and also holds `copies` references to one
// text of `textSize` bytes: the library copies the text for each of them.
std::string repeated_text_list(std::size_t copies, std::size_t textSize) {
  std::vector<hand_written::ListObject> objects{hand_written::dictionary({{1, 2}, {3, 4}}),
                                                hand_written::text("CFBundleExecutable"),
                                                hand_written::text("next"),
                                                hand_written::text("Copies"),
                                                hand_written::array(std::vector<std::uint64_t>(copies, 5)),
                                                hand_written::text(std::string(textSize, 'x'))};
  return hand_written::binary_list(objects);
}

class ProgramToRelaunch : public ::testing::Test {
 protected:
  void SetUp() override {
    char folder[] = "/tmp/kestrune-relaunch-XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    m_root = folder;
  }
  void TearDown() override { fs::remove_all(m_root); }

  // <root>/<app>/Contents/MacOS/kestrune, with Contents/Info.plist holding `list` when given.
  fs::path app(const fs::path& contentsPath, std::optional<std::string> list) {
    fs::create_directories(m_root / contentsPath / "MacOS");
    if (list) std::ofstream(m_root / contentsPath / "Info.plist", std::ios::binary) << *list;
    return m_root / contentsPath / "MacOS" / "kestrune";
  }

  fs::path m_root;
};

TEST_F(ProgramToRelaunch, TheFoldersListNamesTheProgramOrTheRunningOneStarts) {
  struct Case {
    const char* name;
    const char* contents;  // the folder that plays "Contents"
    std::optional<std::string> list;
    const char* expected;  // the file in MacOS, or nullptr for the running program
  };
  const Case cases[] = {
      {"XML list", "A.app/Contents", xml_list("<key>CFBundleExecutable</key><string>next</string>"), "next"},
      {"binary list", "B.app/Contents", binary_list("next-bin"), "next-bin"},
      {"the same name", "C.app/Contents", xml_list("<key>CFBundleExecutable</key><string>kestrune</string>"),
       "kestrune"},
      {"no list", "D.app/Contents", std::nullopt, nullptr},
      {"not a property list", "E.app/Contents", std::string("\x00\xff garbage", 10), nullptr},
      {"a list that is not a dictionary", "F.app/Contents", "<plist version=\"1.0\"><array/></plist>",
       nullptr},
      {"no CFBundleExecutable", "G.app/Contents", xml_list("<key>CFBundleName</key><string>x</string>"),
       nullptr},
      {"CFBundleExecutable not a string", "H.app/Contents",
       xml_list("<key>CFBundleExecutable</key><integer>7</integer>"), nullptr},
      {"an empty name", "I.app/Contents", xml_list("<key>CFBundleExecutable</key><string></string>"),
       nullptr},
      {"a name that leads out of the folder", "J.app/Contents",
       xml_list("<key>CFBundleExecutable</key><string>../../../bin/sh</string>"), nullptr},
      {"a parent name", "K.app/Contents", xml_list("<key>CFBundleExecutable</key><string>..</string>"),
       nullptr},
      {"MacOS not inside Contents", "L.app/Other",
       xml_list("<key>CFBundleExecutable</key><string>next</string>"), nullptr},
      // Writers share equal texts; a list that does so within reason is read.
      {"a binary list that shares its texts", "M.app/Contents",
       hand_written::binary_list({hand_written::dictionary({{1, 2}, {3, 2}}),
                                  hand_written::text("CFBundleExecutable"), hand_written::text("next-shared"),
                                  hand_written::text("CFBundleName")}),
       "next-shared"},
      // A few hundred bytes that the library would expand to 2^23 arrays (seconds and gigabytes)
      // are refused before it reads them; so is one long text repeated past the size bound.
      {"a binary list whose arrays each hold the next twice", "N.app/Contents",
       hand_written::doubling_list({{"CFBundleExecutable", "next"}}, 23), nullptr},
      {"a binary list that repeats one text past the size bound", "O.app/Contents",
       repeated_text_list(80, 1000), nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::path running = app(c.contents, c.list);
    fs::path expected = c.expected ? running.parent_path() / c.expected : running;
    EXPECT_EQ(program_to_relaunch(running), expected);
  }
  EXPECT_EQ(program_to_relaunch(m_root / "bin" / "kestrune"), m_root / "bin" / "kestrune");
  EXPECT_EQ(program_to_relaunch(""), fs::path());
}

TEST_F(ProgramToRelaunch, ReadsTheListAtTheRelaunchSoAReplacedFolderStartsItsOwnProgram) {
  fs::path running =
      app("Kestrune.app/Contents", xml_list("<key>CFBundleExecutable</key><string>kestrune</string>"));
  EXPECT_EQ(program_to_relaunch(running), running);
  // An update puts a new folder in place whose program has another name.
  fs::rename(m_root / "Kestrune.app", m_root / "old.app");
  app("Kestrune.app/Contents", xml_list("<key>CFBundleExecutable</key><string>kestrune-next</string>"));
  EXPECT_EQ(program_to_relaunch(running), running.parent_path() / "kestrune-next");
}

// A list that is a named pipe or far too large is no list: the relaunch neither waits on it nor
// reads it, and starts the running program.
TEST_F(ProgramToRelaunch, AListThatIsAPipeOrTooLargeIsNotWaitedOnNorRead) {
  fs::path piped = app("Pipe.app/Contents", std::nullopt);
  ASSERT_EQ(::mkfifo((m_root / "Pipe.app/Contents/Info.plist").c_str(), 0600), 0);
  EXPECT_EQ(program_to_relaunch(piped), piped);

  std::string huge = xml_list("<key>CFBundleExecutable</key><string>next</string>");
  huge.append(std::size_t(1) << 20, ' ');
  fs::path large = app("Large.app/Contents", huge);
  EXPECT_EQ(program_to_relaunch(large), large);

  // Nested as deep as its bytes allow: a list under the size bound is read without running the
  // reader's recursion out of stack, and one far past it is not read.
  for (const std::size_t levels : {std::size_t(12'000), std::size_t(110'000)}) {
    const std::string nested = nested_binary_list(levels);
    fs::path deep = app("Deep" + std::to_string(levels) + ".app/Contents", nested);
    EXPECT_EQ(program_to_relaunch(deep), deep) << nested.size() << " bytes";
  }
}

}  // namespace
}  // namespace kestrune
