// Indices to screen pixels.
#include "platform/frame_conversion.h"

#include <algorithm>
#include <array>

namespace korva {

void convertFrame(const Framebuffer& frame, std::span<std::uint32_t> argb) {
  std::array<std::uint32_t, kPaletteSize> lookup{};
  for (std::size_t i = 0; i < lookup.size(); ++i) lookup[i] = toArgb(frame.palette()[i]);
  const auto pixels = frame.pixels();
  const std::size_t count = std::min(pixels.size(), argb.size());
  for (std::size_t i = 0; i < count; ++i) argb[i] = lookup[pixels[i] & 0x0F];
}

}  // namespace korva
