#pragma once
#include <cstdint>
#include <span>

namespace kestrune {

// A picture as straight-alpha RGBA rows, top row first.
struct IconPixels {
  std::span<const std::uint8_t> rgbaPixels;
  std::uint32_t pixelWidth = 0;
  std::uint32_t pixelHeight = 0;
};

// The default window icon: icons/32x32.png, decoded when the program is built.
IconPixels default_window_icon();

}  // namespace kestrune
