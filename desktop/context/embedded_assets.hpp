#pragma once
// The operations through which the shell reaches the embedded page assets. The table itself
// lives in the assets layer; the context only holds it behind this interface.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kestrune {

using CspHash = std::string;

class EmbeddedAssets {
 public:
  virtual ~EmbeddedAssets() = default;
  virtual void assets_setup() = 0;
  // The asset's bytes, decompressed afresh into a buffer the caller owns; none on a miss.
  virtual std::optional<std::vector<std::uint8_t>> assets_get(std::string_view key) const = 0;
  // (key, compressed bytes) in entry order, lent from the table.
  virtual std::vector<std::pair<std::string_view, std::span<const std::uint8_t>>> assets_iter() const = 0;
  virtual std::vector<CspHash> assets_csp_hashes(std::string_view pageKey) const = 0;
};

}  // namespace kestrune
