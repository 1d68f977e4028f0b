#include "context/icon_pixels.hpp"

#include "default_window_icon_rgba.hpp"  // generated from icons/32x32.png when the program is built

namespace kestrune {

IconPixels default_window_icon() {
  return IconPixels{generated::kDefaultWindowIconRgba, generated::kDefaultWindowIconWidth,
                    generated::kDefaultWindowIconHeight};
}

}  // namespace kestrune
