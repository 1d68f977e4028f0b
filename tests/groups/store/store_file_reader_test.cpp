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
