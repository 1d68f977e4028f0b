/*
 * Checks the page asset table, a perfect-hash map from a request path to stored compressed bytes
 * plus the CSP hashes to send with each page. make_page_asset_table gives the table with the one
 * page; tables built by hand through the constructor (displacement pairs, entries, hash key,
 * global hashes, per-page CSP map) cover the edge cases. Lookup runs perfect_hash_index to pick
 * one candidate entry, then compares the key byte for byte, then decompresses into a fresh buffer.
 * Keys that hash to the candidate but differ, corrupt streams, a table with no pairs, and the
 * order of CSP hashes are each tested.
 */
#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "assets/page_asset_table.hpp"

using namespace std::string_view_literals;
using kestrune::AssetEntry;
using kestrune::DisplacementPair;
using kestrune::PageAssetTable;
using kestrune::PageCspEntry;
using kestrune::PageCspHashMap;

namespace {

// The hash key the built table carries; the hand-built tables below reuse it so they hash keys as
// the real one does.
constexpr std::uint64_t kHashKey = 0xe207de9eb6020399ULL;
// One zero pair is enough for a one-entry map, since with a single entry every key yields index 0.
constexpr std::array<DisplacementPair, 1> kOnePair{{{0, 0}}};

// The open is not checked, so a missing file gives an empty string and the comparisons that use it
// fail.
std::string read_page_file() {
  std::ifstream in(KESTRUNE_PAGE_PATH, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The table is a function-local static so the span returned, which views into the table's stored
// bytes, stays valid after the call.
std::span<const std::uint8_t> embedded_page_bytes() {
  static const PageAssetTable table = kestrune::make_page_asset_table();
  return table.assets_iter().at(0).second;
}

TEST(PageAssetTable, HoldsTheOnePageUnderItsKeyAndHashKey) {
  const PageAssetTable table = kestrune::make_page_asset_table();
  ASSERT_EQ(table.displacements.size(), 1u);
  EXPECT_EQ(table.displacements[0].d1, 0u);
  EXPECT_EQ(table.displacements[0].d2, 0u);
  EXPECT_EQ(table.hashKey, kHashKey);
  const auto entries = table.assets_iter();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].first, "/index.html");
  // The lent bytes are the stored, compressed ones.
  EXPECT_EQ(entries[0].second.data(), table.assetEntries[0].compressed.data());
  // Compression holds: the stored bytes are fewer than the page's source bytes.
  EXPECT_LT(entries[0].second.size(), read_page_file().size());
  // The page has no CSP hashes, global or its own; the per-page map is empty yet still carries the
  // same hash key.
  EXPECT_TRUE(table.globalCspHashes.empty());
  EXPECT_TRUE(table.pageCspHashes.displacements.empty());
  EXPECT_TRUE(table.pageCspHashes.entries.empty());
  EXPECT_EQ(table.pageCspHashes.hashKey, kHashKey);
  EXPECT_TRUE(table.assets_csp_hashes("/index.html").empty());
}

TEST(PageAssetTable, DecompressedPageIsTheSourceFileByteForByte) {
  const PageAssetTable table = kestrune::make_page_asset_table();
  const auto page = table.assets_get("/index.html");
  ASSERT_TRUE(page.has_value());
  const std::string text(page->begin(), page->end());
  EXPECT_TRUE(text.starts_with("<!DOCTYPE html>"));
  EXPECT_EQ(text, read_page_file());
}

// Each call decompresses anew into a vector the caller owns: two calls give different buffers with
// equal contents.
TEST(PageAssetTable, EveryGetDecompressesIntoItsOwnBuffer) {
  const PageAssetTable table = kestrune::make_page_asset_table();
  auto first = table.assets_get("/index.html");
  auto second = table.assets_get("/index.html");
  ASSERT_TRUE(first && second);
  EXPECT_NE(first->data(), second->data());
  // Equal results from two separate decompressions of the same stored bytes.
  EXPECT_EQ(*first, *second);
  first->assign(first->size(), 0);  // the caller owns its buffer; the table keeps nothing
  // Zeroing the first buffer leaves the next result unchanged, so nothing decompressed is cached
  // or shared.
  EXPECT_EQ(*table.assets_get("/index.html"), *second);
}

TEST(PageAssetTable, KeysAreComparedByteForByteAfterTheOneCandidate) {
  const PageAssetTable table = kestrune::make_page_asset_table();
  const struct {
    std::string_view key;
    bool hit;
  } cases[] = {
      {"/index.html"sv, true},    {"/Index.html"sv, false},   {"/index.htm"sv, false},
      {"index.html"sv, false},    {"/index.html/"sv, false},  {""sv, false},
      {"/"sv, false},             {"/index.html\0"sv, false}, {"/index.html?x=1"sv, false},
  };
  // The sv literals keep the embedded NUL, so "/index.html\0" is twelve bytes and differs from the
  // real key only in length.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.key));
    // With one pair and one entry every key computes entry 0; only the comparison rejects.
    EXPECT_EQ(kestrune::perfect_hash_index(table.displacements, 1, table.hashKey, c.key), 0u);
    EXPECT_EQ(table.assets_get(c.key).has_value(), c.hit);
  }
}

// Decompression must consume exactly one complete stream: half the bytes, one extra trailing zero
// byte, text that is no compressed stream, and no bytes at all are each a miss, not an error.
TEST(PageAssetTable, StoredBytesThatAreNotOneCompleteStreamAreAMiss) {
  const auto good = embedded_page_bytes();
  const std::vector<std::uint8_t> truncated(good.begin(), good.begin() + good.size() / 2);
  std::vector<std::uint8_t> trailing(good.begin(), good.end());
  trailing.push_back(0);
  const std::vector<std::uint8_t> garbage{'n', 'o', 't', ' ', 'b', 'r', 'o', 't', 'l', 'i'};
  // The braced list copies the four vectors; each AssetEntry views one of those copies, which
  // lives for that iteration.
  for (const auto& bytes : {truncated, trailing, garbage, std::vector<std::uint8_t>{}}) {
    const std::array<AssetEntry, 1> entries{{{"/index.html", bytes}}};
    // Arguments in order: displacement pairs, entries, hash key, global CSP hashes (none), and a
    // per-page CSP map with no pairs, no entries and the same key.
    const PageAssetTable table(kOnePair, entries, kHashKey, {}, PageCspHashMap{{}, {}, kHashKey});
    EXPECT_FALSE(table.assets_get("/index.html").has_value()) << bytes.size() << " stored bytes";
  }
}

// With no displacement pairs perfect_hash_index returns no index, so the lookup misses before any
// key comparison, even though the entry holds valid bytes.
TEST(PageAssetTable, TableWithoutDisplacementPairsFindsNothing) {
  const std::array<AssetEntry, 1> entries{{{"/index.html", embedded_page_bytes()}}};
  const PageAssetTable table({}, entries, kHashKey, {}, PageCspHashMap{{}, {}, kHashKey});
  EXPECT_FALSE(table.assets_get("/index.html").has_value());
}

// Global hashes come first in their own order, then the page's own; a path the per-page map does
// not hold gets only the global ones.
TEST(PageAssetTable, CspHashesListGlobalOnesBeforeThePagesOwn) {
  constexpr std::array globalHashes{"'sha256-global1'"sv, "'sha256-global2'"sv};
  constexpr std::array pageHashes{"'sha256-page'"sv};
  const std::array<PageCspEntry, 1> pages{{{"/index.html", pageHashes}}};
  // No asset entries at all: the CSP lookup uses its own pairs and entries and does not depend on
  // the assets.
  const PageAssetTable table(kOnePair, {}, kHashKey, globalHashes, PageCspHashMap{kOnePair, pages, kHashKey});
  EXPECT_EQ(table.assets_csp_hashes("/index.html"),
            (std::vector<std::string>{"'sha256-global1'", "'sha256-global2'", "'sha256-page'"}));
  EXPECT_EQ(table.assets_csp_hashes("/other.html"),
            (std::vector<std::string>{"'sha256-global1'", "'sha256-global2'"}));
}

}  // namespace
