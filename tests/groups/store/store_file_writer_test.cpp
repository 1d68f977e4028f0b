// The inventory file's exact form: what the page's JSON becomes in the file, byte for byte.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include "groups/store/store_file_reader.hpp"
#include "groups/store/store_file_writer.hpp"
#include "temporary_folder.hpp"

namespace kestrune::store {
namespace {

// The file that a store holding these entries writes; the entries come as JSON text, read the
// way the shell reads the page's calls.
std::string file_for(std::string_view entriesJson) {
  // The entries arrive as one JSON text, as the page's calls carry them; each top-level member
  // becomes one entry, so the file's key order, spacing and number spelling come from
  // store_file_text alone.
  const Json sent = Json::parse(entriesJson);
  StoreEntries entries;
  for (const auto& [key, value] : sent.items()) entries.emplace(key, value);
  return store_file_text(entries);
}

// The page's state for its first item, on one line in the page's own key order (id first, added
// last), with amounts as sent: 12.5 with a point, 25 and 0 without one.
constexpr std::string_view kFirstItemSent =
    R"({"inventory-data":{"items":[{"id":"i1718000000000","number":"ITM-0001","name":"Pyrex bowl",)"
    R"("cost":12.5,"askPrice":25,"platform":"eBay","status":"instock","soldPrice":0,"shipCharged":0,)"
    R"("shipCost":0,"fees":0,"added":"2024-06-10"}],"nextNumber":2}})";

// The same state in the file: two-space indent, one member per line, every object's keys sorted by
// byte ("added" before "askPrice" before "cost"), whole amounts left whole, and no newline after
// the last brace.
constexpr std::string_view kFirstItemFile = R"({
  "inventory-data": {
    "items": [
      {
        "added": "2024-06-10",
        "askPrice": 25,
        "cost": 12.5,
        "fees": 0,
        "id": "i1718000000000",
        "name": "Pyrex bowl",
        "number": "ITM-0001",
        "platform": "eBay",
        "shipCharged": 0,
        "shipCost": 0,
        "soldPrice": 0,
        "status": "instock"
      }
    ],
    "nextNumber": 2
  }
})";

TEST(StoreFileWriter, TheFirstItemGivesTheTwentyOneLineFile) {
  const std::string text = file_for(kFirstItemSent);
  EXPECT_EQ(text, kFirstItemFile);
  // Twenty newline characters make 21 lines only because the text ends at the closing brace with
  // no line break after it.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 20);  // 21 lines, none after the last
}

// One rule of the file's form: the entries as the page sends them and the exact bytes a store
// holding them must write.
struct FileCase {
  std::string_view name;
  std::string_view sent;  // the store's entries as the page's JSON
  std::string_view file;
};
constexpr FileCase kFileCases[] = {
    {"empty store", R"({})", "{}"},
    {"empty state parts", R"({"k":{"items":[],"o":{}}})",
     "{\n  \"k\": {\n    \"items\": [],\n    \"o\": {}\n  }\n}"},
    {"sold date between shipCost and soldPrice",
     R"({"k":{"status":"sold","soldPrice":30,"soldDate":"2024-06-11","shipCost":4,"shipCharged":5}})",
     "{\n  \"k\": {\n    \"shipCharged\": 5,\n    \"shipCost\": 4,\n    \"soldDate\": \"2024-06-11\",\n"
     "    \"soldPrice\": 30,\n    \"status\": \"sold\"\n  }\n}"},
    {"quote, backslash, tab, e acute", R"({"k":"a\"b\\c\td\u00e9"})",
     "{\n  \"k\": \"a\\\"b\\\\c\\td\xc3\xa9\"\n}"},
    {"U+0001, U+001B, U+007F and the solidus", R"({"k":"\u0001\u001b\u007f/"})",
     "{\n  \"k\": \"\\u0001\\u001b\x7f/\"\n}"},
    {"the two-character escapes", R"({"k":"\b\f\n\r"})", "{\n  \"k\": \"\\b\\f\\n\\r\"\n}"},
    {"escapes in keys too", R"({"k\"\n":{"\u0002":1}})", "{\n  \"k\\\"\\n\": {\n    \"\\u0002\": 1\n  }\n}"},
    {"amounts as sent", R"({"k":[0.1,19.99,-3,12.5,0,20,-5]})",
     "{\n  \"k\": [\n    0.1,\n    19.99,\n    -3,\n    12.5,\n    0,\n    20,\n    -5\n  ]\n}"},
    {"tiny, whole and huge doubles", R"({"k":[0.000001,3.0,1e21,0.00001,1.5e-7,0.0]})",
     "{\n  \"k\": [\n    1e-6,\n    3.0,\n    1e+21,\n    0.00001,\n    1.5e-7,\n    0.0\n  ]\n}"},
    {"integers beyond 53 bits digit for digit",
     R"({"k":[9007199254740993,-9223372036854775808,18446744073709551615]})",
     "{\n  \"k\": [\n    9007199254740993,\n    -9223372036854775808,\n    18446744073709551615\n  ]\n}"},
    {"an integer beyond 64 bits is a double", R"({"k":123456789012345678901234})",
     "{\n  \"k\": 1.2345678901234569e+23\n}"},
    {"literals", R"({"k":[true,false,null]})", "{\n  \"k\": [\n    true,\n    false,\n    null\n  ]\n}"},
    {"arrays in arrays", R"({"k":[[1,[]],[{}]]})",
     "{\n  \"k\": [\n    [\n      1,\n      []\n    ],\n    [\n      {}\n    ]\n  ]\n}"},
    {"keys in byte order, upper case and beyond ASCII included",
     R"({"k":{"b":1,"a":2,"B":3,"\u00e9":4,"aa":5}})",
     "{\n  \"k\": {\n    \"B\": 3,\n    \"a\": 2,\n    \"aa\": 5,\n    \"b\": 1,\n    \"\xc3\xa9\": 4\n  "
     "}\n}"},
    {"other top-level keys kept", R"({"inventory-data":{"nextNumber":1},"notes":"mine"})",
     "{\n  \"inventory-data\": {\n    \"nextNumber\": 1\n  },\n  \"notes\": \"mine\"\n}"},
};

TEST(StoreFileWriter, WritesEachCaseInTheFilesForm) {
  for (const auto& c : kFileCases) EXPECT_EQ(file_for(c.sent), c.file) << c.name;
}

// The same entries read back from a file at the start (the SIMD reader, or the JSON library's
// for what it refuses) are saved as the same bytes, a key given twice keeping its last value.
TEST(StoreFileWriter, AFileReadAtTheStartIsSavedInTheSameForm) {
  TemporaryFolder folder;
  const auto path = folder.path() / "inventory.json";
  for (const auto& c : kFileCases) {
    // Each case's text is written as a file and read through load_store_file, the store's own
    // reader, not through Json::parse as file_for does.
    write_text(path, c.sent);
    auto entries = load_store_file(path);
    ASSERT_TRUE(entries.has_value()) << c.name << ": " << entries.error();
    EXPECT_EQ(store_file_text(*entries), c.file) << c.name;
  }
  // Equal keys at both levels: the last "k" wins whole, so the first one's "a" is dropped rather
  // than merged, and inside it 5 wins over 4; "j" then sorts before "k".
  write_text(path, R"({"k": {"b": 1, "a": 2, "b": 3}, "j": [1], "k": {"b": 4, "b": 5}})");
  auto entries = load_store_file(path);
  ASSERT_TRUE(entries.has_value()) << entries.error();
  EXPECT_EQ(store_file_text(*entries), "{\n  \"j\": [\n    1\n  ],\n  \"k\": {\n    \"b\": 5\n  }\n}");
}

// append_double writes the fewest digits that read back as the same double, keeps ".0" on whole
// values, uses exponent form below 1e-5 and from 1e16 up (9999999999999998.0 stays plain, 1e16
// does not), marks positive exponents with "+", and writes infinity and NaN as null.
TEST(StoreFileWriter, DoublesInTheFewestDigitsWithTheNotationRules) {
  const struct {
    double value;
    std::string_view text;
  } cases[] = {
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {3.0, "3.0"},
      {-3.0, "-3.0"},
      {12.5, "12.5"},
      {0.1, "0.1"},
      {19.99, "19.99"},
      {0.00001, "0.00001"},
      {0.000012345, "0.000012345"},
      {0.000001, "1e-6"},
      {0.0000015, "1.5e-6"},
      {1.5e-7, "1.5e-7"},
      {1200.0, "1200.0"},
      {9999999999999998.0, "9999999999999998.0"},
      {1e16, "1e+16"},
      {1e21, "1e+21"},
      {-2.5e22, "-2.5e+22"},
      {0.1 + 0.2, "0.30000000000000004"},
      {5e-324, "5e-324"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
      {std::numeric_limits<double>::infinity(), "null"},
      {std::nan(""), "null"},
  };
  for (const auto& c : cases) {
    std::string out;
    append_double(out, c.value);
    EXPECT_EQ(out, c.text) << c.text;
    // Only finite values are read back, since "null" is the text of no double.
    if (std::isfinite(c.value)) {
      EXPECT_EQ(std::strtod(out.c_str(), nullptr), c.value)
          << out << " does not read back as the same double";
    }
  }
}

// 1E2 has an exponent, so it is read as a double and written as 100.0; -0 has none, so it is the
// integer 0 and loses its sign, unlike the double -0.0 in the test above.
TEST(StoreFileWriter, AHandEditedFileKeepsItsValuesAndTakesTheFormAfterASave) {
  const std::string_view edited =
      "  {\"notes\": [1, 2.50, 3.0, 1E2, -0, 0.000001, 1e21],\n"
      "\"inventory-data\":{\"nextNumber\":3,\"items\":[]}}\n\n";
  auto entries = parse_store_text(edited);
  ASSERT_TRUE(entries.has_value()) << entries.error();
  const std::string saved = store_file_text(*entries);
  EXPECT_EQ(saved,
            "{\n  \"inventory-data\": {\n    \"items\": [],\n    \"nextNumber\": 3\n  },\n"
            "  \"notes\": [\n    1,\n    2.5,\n    3.0,\n    100.0,\n    0,\n    1e-6,\n    1e+21\n  ]\n}");
  // Written once more, the file stays byte for byte the same.
  auto again = parse_store_text(saved);
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(store_file_text(*again), saved);
}

// Texts are passed over several bytes at a time: every byte value, at every place of a text
// longer than one such step, is escaped exactly when the byte-by-byte rule says so.
TEST(StoreFileWriter, EveryByteIsEscapedOrKeptWhereverItStands) {
  const auto by_rule = [](std::string_view text) {
    std::string out = "\"";
    char hex[8];
    for (unsigned char byte : text) {
      switch (byte) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\f': out += "\\f"; break;
        case '\r': out += "\\r"; break;
        default:
          if (byte < 0x20) {
            std::snprintf(hex, sizeof hex, "\\u%04x", byte);
            out += hex;
          } else {
            out += static_cast<char>(byte);
          }
      }
    }
    return out + "\"";
  };
  // Each byte value goes at each of 19 places; for places 0 to 9 a second copy goes 9 bytes later
  // (place 3 also sets 12), so one text carries it twice.
  for (int byte = 0; byte < 256; ++byte) {
    for (std::size_t place = 0; place < 19; ++place) {
      std::string text(19, 'a');
      text[place] = static_cast<char>(byte);
      if (place + 9 < text.size()) text[place + 9] = static_cast<char>(byte);
      std::string out;
      append_string(out, text);
      ASSERT_EQ(out, by_rule(text)) << "byte " << byte << " at " << place;
    }
  }
}

}  // namespace
}  // namespace kestrune::store
