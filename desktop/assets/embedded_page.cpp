#include "page_asset_data.hpp"  // generated from src/index.html when the program is built
#include "assets/page_asset_table.hpp"

namespace kestrune {

PageAssetTable make_page_asset_table() {
  return PageAssetTable(generated::kPageAssetDisplacements, generated::kPageAssetEntries,
                        generated::kPageAssetHashKey, {},
                        PageCspHashMap{{}, {}, generated::kPageAssetHashKey});
}

}  // namespace kestrune
