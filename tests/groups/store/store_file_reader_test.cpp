// Reading a store's file: a missing file is an empty store; a damaged one opens nothing and
// says which file and why.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "groups/store/simd_value_reader.hpp"
#include "groups/store/store_file_reader.hpp"
#include "groups/store/store_file_writer.hpp"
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
      // Once taken for the end of the text, and what followed dropped at the next save.
      {"a NUL and more after the object", std::string_view("{\"k\": 1}\n\0{\"k\": 2}", 18),
       "not valid JSON at line 2, column 1"},
      // The JSON library's own text for it named the library and its error number.
      {"a number past the largest double", "{\n  \"price\": 1e400\n}",
       "a number out of range at line 2, column 12"},
  };
  TemporaryFolder folder;
  const auto path = folder.path() / "inventory.json";
  for (const auto& c : cases) {
    { std::ofstream(path, std::ios::binary | std::ios::trunc) << c.text; }
    // The JSON library's reader alone, and the store's (the SIMD reader first), alike.
    const auto refusal = [](const auto& read) { return read ? std::string("(read)") : read.error(); };
    for (const auto& error : {refusal(read_store_file(path)), refusal(load_store_file(path))}) {
      EXPECT_EQ(error, std::string(kUnreadFilePrefix) + path.native() + ": " + std::string(c.cause))
          << c.name;
      // The text goes to the page as JSON, so it must be valid UTF-8 whatever the file held.
      EXPECT_NO_THROW((void)Json(error).dump()) << c.name;
    }
  }
}

// A store keeps each value's text for the whole run, so the text must be no longer than the
// value: text left at the 64 KiB step it grew in made a file of 100,000 small keys cost 400 MB.
TEST(StoreFileReader, EveryValueIsHeldInTextOfItsOwnLengthWhicheverRoadReadIt) {
  const auto oversized = [](const SharedValue& value) {
    return value->fileText.capacity() > std::max(value->fileText.size(), std::string().capacity());
  };
  std::string manyKeys = "{";
  for (int i = 0; i < 1000; ++i) {
    manyKeys += (i ? ", \"k" : "\"k") + std::to_string(i) + "\": ";
    manyKeys += i % 2 ? std::to_string(i) : "{\"name\": \"Vintage Pyrex mixing bowl\", \"price\": 12.5}";
  }
  manyKeys += "}";
  const struct {
    std::string_view name;
    std::string text;
  } files[] = {
      {"many keys, read by the SIMD reader", manyKeys},
      {"the page's one key, read into room the size of the file",
       "{\n  \"inventory-data\": {\"items\": [{\"name\": \"bowl\"}], \"nextNumber\": 2}\n}"},
      {"a number past 64 bits, read by the JSON library", "{\"a\": 1, \"b\": 18446744073709551616}"},
  };
  TemporaryFolder folder;
  const auto path = folder.path() / "inventory.json";
  for (const auto& file : files) {
    write_text(path, file.text);
    auto entries = load_store_file(path);
    ASSERT_TRUE(entries.has_value()) << entries.error();
    EXPECT_EQ(std::ranges::count_if(*entries, [&](const auto& entry) { return oversized(entry.second); }), 0)
        << file.name;
  }
  // What a set carries, read straight from its body or from the JSON library's tree.
  SetBodyReader bodies;
  std::string body = R"({"rid": 1, "key": "k", "value": {"name": "bowl", "price": 12.5}})";
  auto set = bodies.read(body);
  ASSERT_TRUE(set.has_value());
  EXPECT_FALSE(oversized(set->value));
  EXPECT_FALSE(oversized(stored_value(Json::parse(R"({"name": "bowl", "price": 12.5})"))));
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
