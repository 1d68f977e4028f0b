// Reading a store's file: a missing file is an empty store; a damaged one opens nothing and
// says which file and why.
#include <gtest/gtest.h>

#include <fstream>

#include "groups/store/store_file_reader.hpp"
#include "temporary_folder.hpp"

namespace kestrune::store {
namespace {

TEST(StoreFileReader, AMissingFileIsAStoreWithoutEntries) {
  TemporaryFolder folder;
  auto entries = read_store_file(folder.path() / "inventory.json");
  ASSERT_TRUE(entries.has_value()) << entries.error();
  EXPECT_TRUE(entries->empty());
}

TEST(StoreFileReader, TakesOneObjectWithWhiteSpaceAroundItTheLaterOfTwoEqualKeysWinning) {
  auto entries = parse_store_text(" \n\t{\"a\": 1, \"b\": {\"x\": 1, \"x\": 2}, \"a\": [true]}\r\n ");
  ASSERT_TRUE(entries.has_value()) << entries.error();
  EXPECT_EQ(entries->size(), 2u);
  EXPECT_EQ(entries->at("a"), Json::parse("[true]"));
  EXPECT_EQ(entries->at("b"), Json::parse(R"({"x": 2})"));
}

TEST(StoreFileReader, ADamagedFileIsRefusedWithItsPathAndTheCause) {
  const struct {
    std::string_view name;
    std::string_view text;
    std::string_view cause;
  } cases[] = {
      {"truncated JSON", "{\n  \"inventory-data\": {\n    \"items\": [",
       "the JSON text ends before it is complete (line 3, column 15)"},
      {"an empty file", "", "the file is empty"},
      {"a number", "42", "it holds a number, not a JSON object"},
      {"an array", "[{}]", "it holds an array, not a JSON object"},
      {"null", "null", "it holds null, not a JSON object"},
      {"invalid UTF-8", "{\"k\": \"caf\xe9\"}", "not valid JSON at line 1, column 12"},
      {"something after the object", "{} {}", "not valid JSON at line 1, column 4"},
      {"a stray character", "{\n  \"a\": 1,\n  x\n}", "not valid JSON at line 3, column 3"},
  };
  TemporaryFolder folder;
  const auto path = folder.path() / "inventory.json";
  for (const auto& c : cases) {
    { std::ofstream(path, std::ios::binary | std::ios::trunc) << c.text; }
    auto entries = read_store_file(path);
    ASSERT_FALSE(entries.has_value()) << c.name;
    EXPECT_EQ(entries.error(), std::string(kUnreadFilePrefix) + path.native() + ": " + std::string(c.cause))
        << c.name;
    // The text goes to the page as JSON, so it must be valid UTF-8 whatever the file held.
    EXPECT_NO_THROW((void)Json(entries.error()).dump()) << c.name;
  }
}

std::string nested(std::size_t levels, std::string_view inner = "1") {
  std::string text(inner);
  for (std::size_t i = 1; i < levels; ++i) text = (i % 2 ? "[" : "{\"a\": ") + text + (i % 2 ? "]" : "}");
  return "{\"k\": " + text + "}";
}

TEST(StoreFileReader, AFileDeeperThanACallMayBeIsDamagedNotFatal) {
  // `nested(n)` holds n levels, the outer object counted.
  auto deepest = parse_store_text(nested(kMaxStoreDepth));
  ASSERT_TRUE(deepest.has_value()) << deepest.error();
  const std::string tooDeep = "it nests deeper than " + std::to_string(kMaxStoreDepth) + " levels";
  EXPECT_EQ(parse_store_text(nested(kMaxStoreDepth + 1)).error(), tooDeep);
  // Deep enough to end the program if anything recursed through it; refused at its first levels.
  const std::string hostile = "{\"k\": " + std::string(200'000, '[') + std::string(200'000, ']') + "}";
  EXPECT_EQ(parse_store_text(hostile).error(), tooDeep);
  EXPECT_EQ(parse_store_text("{\"k\": " + std::string(200'000, '[')).error(), tooDeep);
}

TEST(StoreFileReader, AFileThatCannotBeReadIsRefusedWithTheSystemsText) {
  TemporaryFolder folder;
  // A folder where the file should be cannot be read as one, even by root.
  std::filesystem::create_directory(folder.path() / "inventory.json");
  auto entries = read_store_file(folder.path() / "inventory.json");
  ASSERT_FALSE(entries.has_value());
  EXPECT_EQ(entries.error(), std::string(kUnreadFilePrefix) + (folder.path() / "inventory.json").native() +
                                 ": Is a directory");
}

}  // namespace
}  // namespace kestrune::store
