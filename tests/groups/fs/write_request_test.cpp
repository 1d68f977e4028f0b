/*
 * Checks how a write request's headers are decoded. path_from_header turns a percent-encoded,
 * plain or file-URL path header into a path. options_from_header reads the options header as
 * WriteOptions, or falls back to the defaults. with_base_folder joins a relative path to a named
 * base folder or reports an unknown name.
 */
#include "groups/fs/write_request.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace kestrune::fs {
namespace {

struct PathCase {
  const char* name;
  std::optional<std::string> header;
  std::string expected;  // the path, or the error text after "error: "
};

// A percent not followed by two hex digits stays as it is, as with %zz and the trailing %4. The
// decoded bytes must be valid UTF-8, so a stray FF, the overlong C0 AF, a cut-off C3 and an
// encoded surrogate are refused. A file URL is decoded once more, so %2520 becomes %20 and then a
// space. Its host must be empty or localhost, and its fragment is dropped.
TEST(WriteRequest, PathHeader) {
  const PathCase cases[] = {
      {"missing", std::nullopt, "error: missing file path"},
      {"encoded as a URI component", "%2Fhome%2Fme%2F%C3%A4%20b%2C%23.csv", "/home/me/ä b,#.csv"},
      {"plain text", "/tmp/a.csv", "/tmp/a.csv"},
      {"a percent that starts no byte stands for itself", "%2Ftmp%2F100%zz%4", "/tmp/100%zz%4"},
      {"upper and lower case hex", "%2ftmp%2Fa", "/tmp/a"},
      {"bytes that are not UTF-8", "%2Ftmp%2F%FF.csv", "error: path is not a valid UTF-8"},
      {"an overlong form", "%2Ftmp%2F%C0%AF.csv", "error: path is not a valid UTF-8"},
      {"a cut-off sequence", "%2Ftmp%2F%C3", "error: path is not a valid UTF-8"},
      {"an encoded surrogate", "%ED%A0%80", "error: path is not a valid UTF-8"},
      {"file URL", "file%3A%2F%2F%2Ftmp%2Fa%2520b.csv", "/tmp/a b.csv"},
      {"file URL with localhost", "file%3A%2F%2Flocalhost%2Ftmp%2Fa.csv", "/tmp/a.csv"},
      {"file URL without a host part", "FILE%3A%2Ftmp%2Fa.csv", "/tmp/a.csv"},
      {"file URL with a fragment", "file%3A%2F%2F%2Ftmp%2Fa.csv%23x", "/tmp/a.csv"},
      {"file URL of another host", "file%3A%2F%2Fserver%2Fa.csv",
       "error: the file URL file://server/a.csv does not name a local path"},
      {"a relative path stays relative", "out%2Fa.csv", "out/a.csv"},
  };
  for (const auto& c : cases) {
    auto path = path_from_header(c.header);
    // Folding both outcomes into one string lets each case expect either a path or an error.
    const std::string got = path ? path->string() : "error: " + path.error();
    EXPECT_EQ(got, c.expected) << c.name;
  }
}

struct OptionsCase {
  const char* name;
  std::optional<std::string> header;
  WriteOptions expected;
};

// Any header that is not wholly valid gives the full defaults, never a partial set: a wrong-typed
// append discards the valid create:false beside it. Null members count as absent. Mode 420 decimal
// is 0644 octal. -1 and 4294967296, one past the 32-bit maximum, are refused, and so is non-ASCII
// text anywhere in the header, while a tab passes.
TEST(WriteRequest, OptionsHeaderFallsBackToTheDefaultsWhenItIsNotWriteOptions) {
  const WriteOptions defaults;
  const OptionsCase cases[] = {
      {"absent", std::nullopt, defaults},
      {"the page's undefined", "undefined", defaults},
      {"an empty object", "{}", defaults},
      {"null members", R"({"append":null,"mode":null})", defaults},
      {"append", R"({"append":true})", WriteOptions{.append = true}},
      {"every member", R"({"append":false,"create":false,"createNew":true,"mode":420,"baseDir":"$APPDATA"})",
       WriteOptions{
           .append = false, .create = false, .createNew = true, .mode = 0644, .baseDir = "$APPDATA"}},
      {"unknown members are ignored", R"({"append":true,"other":1})", WriteOptions{.append = true}},
      {"a member of another type", R"({"append":"yes","create":false})", defaults},
      {"a negative mode", R"({"mode":-1})", defaults},
      {"a mode too large", R"({"mode":4294967296})", defaults},
      {"not an object", "[true]", defaults},
      {"text outside visible ASCII", "{\"append\":true,\"x\":\"\xC3\xA4\"}", defaults},
      {"a tab is fine", "{\t\"append\":true}", WriteOptions{.append = true}},
  };
  for (const auto& c : cases) EXPECT_EQ(options_from_header(c.header), c.expected) << c.name;
}

// A $-named baseDir is joined to a relative path. An absolute path comes back unchanged, shown
// here with a baseDir lacking the $. An unknown name is an error carrying the name.
TEST(WriteRequest, BaseFolder) {
  ScopeFolders folders;
  folders.set("APPDATA", "/data/app");
  EXPECT_EQ(with_base_folder("a.csv", WriteOptions{}, folders), std::filesystem::path("a.csv"));
  EXPECT_EQ(with_base_folder("a.csv", WriteOptions{.baseDir = "$APPDATA"}, folders),
            std::filesystem::path("/data/app/a.csv"));
  EXPECT_EQ(with_base_folder("/tmp/a.csv", WriteOptions{.baseDir = "APPDATA"}, folders),
            std::filesystem::path("/tmp/a.csv"));
  auto unknown = with_base_folder("a.csv", WriteOptions{.baseDir = "$NOWHERE"}, folders);
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error(), "unknown base folder: $NOWHERE");
}

}  // namespace
}  // namespace kestrune::fs
