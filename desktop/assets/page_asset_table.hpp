#pragma once
// The read-only table through which the shell finds the page carried inside the executable: a
// perfect-hash map from a path key ("/index.html") to the Brotli-compressed bytes of the asset,
// with the content-security hashes the shell would consult if a policy were configured.
// Everything it refers to is constant data of the program.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "context/embedded_assets.hpp"
#include "assets/perfect_hash.hpp"

namespace kestrune {

struct AssetEntry {
  std::string_view key;                    // begins with "/", names the asset in the page folder
  std::span<const std::uint8_t> compressed;  // one Brotli stream
};

struct PageCspEntry {
  std::string_view key;
  std::span<const std::string_view> hashes;
};

// The per-page hashes: a perfect-hash map of the same form as the asset map.
struct PageCspHashMap {
  std::span<const DisplacementPair> displacements;
  std::span<const PageCspEntry> entries;
  std::uint64_t hashKey = 0;
};

class PageAssetTable {
 public:
  PageAssetTable(std::span<const DisplacementPair> displacements, std::span<const AssetEntry> assetEntries,
                 std::uint64_t hashKey, std::span<const std::string_view> globalCspHashes,
                 PageCspHashMap pageCspHashes)
      : displacements(displacements),
        assetEntries(assetEntries),
        hashKey(hashKey),
        globalCspHashes(globalCspHashes),
        pageCspHashes(pageCspHashes) {}

  // Made once and handed on by move, so every holder knows it has the one table.
  PageAssetTable(PageAssetTable&&) noexcept = default;
  PageAssetTable& operator=(PageAssetTable&&) noexcept = default;
  PageAssetTable(const PageAssetTable&) = delete;
  PageAssetTable& operator=(const PageAssetTable&) = delete;

  // Called once when the event loop is ready; the table has nothing to prepare.
  void assets_setup() {}

  // The asset decompressed into a fresh buffer on every call; none when the key misses or
  // the stored bytes are not one complete Brotli stream.
  std::optional<std::vector<std::uint8_t>> assets_get(std::string_view key) const;

  // (key, compressed bytes) in entry order; the bytes are lent from the table.
  std::vector<std::pair<std::string_view, std::span<const std::uint8_t>>> assets_iter() const;

  // Every global hash first, then the page's own (nothing when the page has no entry).
  std::vector<CspHash> assets_csp_hashes(std::string_view pageKey) const;

  std::span<const DisplacementPair> displacements;
  std::span<const AssetEntry> assetEntries;
  std::uint64_t hashKey;
  std::span<const std::string_view> globalCspHashes;
  PageCspHashMap pageCspHashes;
};

// The table of this program: the page src/index.html under "/index.html", compressed and
// placed when the program was built.
PageAssetTable make_page_asset_table();

}  // namespace kestrune
