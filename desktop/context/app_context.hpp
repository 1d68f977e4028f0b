#pragma once
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "context/app_configuration.hpp"
#include "context/command_authority.hpp"
#include "context/embedded_assets.hpp"
#include "context/icon_pixels.hpp"
#include "context/package_details.hpp"

namespace kestrune {

// Everything the shell is built from that the application supplies. Moved, never copied.
struct AppContext {
  AppConfiguration configuration;
  PackageDetails packageDetails;
  std::optional<std::vector<std::uint8_t>> applicationIconImage;
  std::optional<IconPixels> defaultWindowIcon;
  CommandAuthority commandAuthority;
  std::unique_ptr<EmbeddedAssets> assetTable;
  std::optional<std::vector<std::string_view>> pageApiScripts;

  AppContext() = default;
  AppContext(AppContext&&) noexcept = default;
  AppContext& operator=(AppContext&&) noexcept = default;
  AppContext(const AppContext&) = delete;
  AppContext& operator=(const AppContext&) = delete;
};

// Assembles the context from the program's constants and the given asset table. The error
// text is the fatal report of the context thread; a failure never yields part of a context.
std::expected<AppContext, std::string> build_context(std::unique_ptr<EmbeddedAssets> assetTable);

// Takes any asset table by value (the caller gives it up) and boxes it behind its operations.
template <class Table>
class BoxedAssetTable final : public EmbeddedAssets {
 public:
  explicit BoxedAssetTable(Table table) : m_table(std::move(table)) {}
  void assets_setup() override { m_table.assets_setup(); }
  std::optional<std::vector<std::uint8_t>> assets_get(std::string_view key) const override {
    return m_table.assets_get(key);
  }
  std::vector<std::pair<std::string_view, std::span<const std::uint8_t>>> assets_iter() const override {
    return m_table.assets_iter();
  }
  std::vector<CspHash> assets_csp_hashes(std::string_view pageKey) const override {
    return m_table.assets_csp_hashes(pageKey);
  }

 private:
  Table m_table;
};

template <class Table>
std::expected<AppContext, std::string> build_context(Table table) {
  // Boxed as the interface type first: a unique_ptr of the box itself would match this
  // template better than the function above and instantiate it without end.
  std::unique_ptr<EmbeddedAssets> boxed = std::make_unique<BoxedAssetTable<Table>>(std::move(table));
  return build_context(std::move(boxed));
}

// The body of the context thread: builds the context and hands the result back unchanged.
template <class Table>
std::expected<AppContext, std::string> context_thread_body(Table table) {
  return build_context(std::move(table));
}

}  // namespace kestrune
