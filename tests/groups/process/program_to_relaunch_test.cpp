// The program a relaunch starts: the one an application folder's Info.plist names, read at the
// moment of the relaunch, else the running one.
#include "groups/process/program_to_relaunch.hpp"

#include <gtest/gtest.h>
#include <plist/plist.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <fstream>
#include <vector>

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
  const std::size_t objects = levels + 1;
  const std::size_t refSize = objects <= 0xffff ? 2 : 4;
  auto put = [](std::string& out, std::uint64_t value, std::size_t size) {
    for (std::size_t i = size; i-- > 0;) out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
  };
  std::string out = "bplist00";
  std::vector<std::uint64_t> offsets;
  for (std::size_t i = 0; i < objects; ++i) {
    offsets.push_back(out.size());
    if (i + 1 == objects) {
      out.push_back(static_cast<char>(0xa0));
    } else {
      out.push_back(static_cast<char>(0xa1));
      put(out, i + 1, refSize);
    }
  }
  const std::uint64_t table = out.size();
  const std::size_t offsetSize = table <= 0xffff ? 2 : 4;
  for (std::uint64_t offset : offsets) put(out, offset, offsetSize);
  out.append(6, '\0');
  put(out, offsetSize, 1);
  put(out, refSize, 1);
  put(out, objects, 8);
  put(out, 0, 8);
  put(out, table, 8);
  return out;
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
