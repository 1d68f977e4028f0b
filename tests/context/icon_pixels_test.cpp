// The default window icon, decoded from icons/32x32.png when the program was built.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>

#include "context/icon_pixels.hpp"

namespace {

using Rgba = std::array<std::uint8_t, 4>;

Rgba pixel(const kestrune::IconPixels& icon, int x, int y) {
  const auto at = static_cast<std::size_t>((y * 32 + x) * 4);
  return {icon.rgbaPixels[at], icon.rgbaPixels[at + 1], icon.rgbaPixels[at + 2], icon.rgbaPixels[at + 3]};
}

TEST(DefaultWindowIcon, Is32By32StraightRgba) {
  const kestrune::IconPixels icon = kestrune::default_window_icon();
  EXPECT_EQ(icon.pixelWidth, 32u);
  EXPECT_EQ(icon.pixelHeight, 32u);
  EXPECT_EQ(icon.rgbaPixels.size(), 4096u);
}

TEST(DefaultWindowIcon, NavySquareWithTransparentCurvedCorners) {
  const kestrune::IconPixels icon = kestrune::default_window_icon();
  int transparent = 0;
  for (std::size_t i = 3; i < icon.rgbaPixels.size(); i += 4) transparent += icon.rgbaPixels[i] == 0;
  EXPECT_EQ(transparent, 144);

  for (auto [x, y] : {std::pair{0, 0}, {31, 0}, {0, 31}, {31, 31}, {4, 1}, {1, 4}}) {
    EXPECT_EQ(pixel(icon, x, y)[3], 0) << x << "," << y;
  }
  // The sides run straight between the corners, opaque navy up to the edge.
  constexpr Rgba kNavy{27, 42, 65, 255};
  for (auto [x, y] : {std::pair{16, 0}, {0, 16}, {31, 15}, {15, 31}, {3, 16}, {16, 3}}) {
    EXPECT_EQ(pixel(icon, x, y), kNavy) << x << "," << y;
  }
  // Between the transparent and the opaque pixels of a corner the edge is partly transparent.
  for (auto [x, y] : {std::pair{10, 0}, {0, 10}, {21, 31}, {31, 21}}) {
    EXPECT_GT(pixel(icon, x, y)[3], 0) << x << "," << y;
    EXPECT_LT(pixel(icon, x, y)[3], 255) << x << "," << y;
  }
}

TEST(DefaultWindowIcon, GoldCoinFromColumnAndRowSixToTwentyFive) {
  const kestrune::IconPixels icon = kestrune::default_window_icon();
  constexpr Rgba kGold{255, 201, 77, 255};
  constexpr Rgba kNavy{27, 42, 65, 255};
  for (auto [x, y] : {std::pair{8, 16}, {23, 15}, {16, 7}, {15, 24}}) {
    EXPECT_EQ(pixel(icon, x, y), kGold) << x << "," << y;
  }
  // Just outside the coin's columns and rows it is navy again.
  for (auto [x, y] : {std::pair{5, 16}, {26, 15}, {16, 5}, {15, 26}}) {
    EXPECT_EQ(pixel(icon, x, y), kNavy) << x << "," << y;
  }
  // The coin's outermost columns and rows are touched by the coin.
  for (auto [x, y] : {std::pair{6, 16}, {25, 15}, {16, 6}, {15, 25}}) {
    EXPECT_GT(pixel(icon, x, y)[0], 200) << x << "," << y;
  }
}

TEST(DefaultWindowIcon, DarkerGoldDollarSignOfAboutSixByTen) {
  const kestrune::IconPixels icon = kestrune::default_window_icon();
  int left = 32, right = -1, top = 32, bottom = -1;
  for (int y = 7; y < 25; ++y) {
    for (int x = 7; x < 25; ++x) {
      const Rgba p = pixel(icon, x, y);
      // Clearly darker than the coin, and still gold: red above green above blue.
      if (p[0] <= 200 && p[0] > p[1] && p[1] > p[2] && p[2] < 60) {
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
    }
  }
  ASSERT_GE(right, 0) << "no darker gold on the coin";
  EXPECT_NEAR(right - left + 1, 6, 1);
  EXPECT_NEAR(bottom - top + 1, 10, 1);
  EXPECT_NEAR((left + right + 1) / 2.0, 16.0, 1.0);  // centred on the coin
}

}  // namespace
