#include "assets/page_asset_table.hpp"

#include <memory>

#include <brotli/decode.h>

namespace kestrune {
namespace {

struct DecoderDeleter {
  void operator()(BrotliDecoderState* state) const { BrotliDecoderDestroyInstance(state); }
};
using Decoder = std::unique_ptr<BrotliDecoderState, DecoderDeleter>;

// The one candidate entry for the key, when its key is byte for byte the same.
template <class Entry>
const Entry* find_entry(std::span<const DisplacementPair> displacements, std::span<const Entry> entries,
                        std::uint64_t hashKey, std::string_view key) {
  const auto index = perfect_hash_index(displacements, entries.size(), hashKey, key);
  if (!index || entries[*index].key != key) return nullptr;
  return &entries[*index];
}

// Decodes one complete Brotli stream; none when the bytes are not exactly that.
std::optional<std::vector<std::uint8_t>> brotli_decompress(std::span<const std::uint8_t> compressed) {
  Decoder decoder(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
  if (!decoder) return std::nullopt;

  // The buffer starts at the compressed length and doubles whenever the decoder fills it.
  std::vector<std::uint8_t> out(compressed.empty() ? 1 : compressed.size());
  std::size_t produced = 0;
  const std::uint8_t* next_in = compressed.data();
  std::size_t available_in = compressed.size();
  for (;;) {
    std::uint8_t* next_out = out.data() + produced;
    std::size_t available_out = out.size() - produced;
    const BrotliDecoderResult result = BrotliDecoderDecompressStream(
        decoder.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
    produced = out.size() - available_out;
    switch (result) {
      case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
        out.resize(out.size() * 2);
        continue;
      case BROTLI_DECODER_RESULT_SUCCESS:
        // Bytes after the end of the stream mean the asset is not the one stream it should be.
        if (available_in != 0) return std::nullopt;
        out.resize(produced);
        return out;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:  // the stream was cut short
      case BROTLI_DECODER_RESULT_ERROR:
        return std::nullopt;
    }
    return std::nullopt;
  }
}

}  // namespace

std::optional<std::vector<std::uint8_t>> PageAssetTable::assets_get(std::string_view key) const {
  const AssetEntry* entry = find_entry(displacements, assetEntries, hashKey, key);
  if (entry == nullptr) return std::nullopt;
  return brotli_decompress(entry->compressed);
}

std::vector<std::pair<std::string_view, std::span<const std::uint8_t>>> PageAssetTable::assets_iter() const {
  std::vector<std::pair<std::string_view, std::span<const std::uint8_t>>> pairs;
  pairs.reserve(assetEntries.size());
  for (const AssetEntry& entry : assetEntries) pairs.emplace_back(entry.key, entry.compressed);
  return pairs;
}

std::vector<CspHash> PageAssetTable::assets_csp_hashes(std::string_view pageKey) const {
  std::vector<CspHash> hashes(globalCspHashes.begin(), globalCspHashes.end());
  if (const PageCspEntry* page = find_entry(pageCspHashes.displacements, pageCspHashes.entries,
                                            pageCspHashes.hashKey, pageKey)) {
    hashes.insert(hashes.end(), page->hashes.begin(), page->hashes.end());
  }
  return hashes;
}

}  // namespace kestrune
