// The letter-box rule.
#include "platform/picture_fit.h"

#include <algorithm>
#include <cstdint>

namespace korva {

PictureRect fitPicture(int windowWidth, int windowHeight) {
  if (windowWidth <= 0 || windowHeight <= 0) return {};
  const std::int64_t w = windowWidth;
  const std::int64_t h = windowHeight;
  // Rounded to the nearest pixel, never past the window.
  const std::int64_t width = std::min(w, (h * 4 * 2 + 3) / (3 * 2));
  const std::int64_t height = std::min(h, (width * 3 * 2 + 4) / (4 * 2));
  return {.x = static_cast<int>((w - width) / 2),
          .y = static_cast<int>((h - height) / 2),
          .width = static_cast<int>(width),
          .height = static_cast<int>(height)};
}

}  // namespace korva
