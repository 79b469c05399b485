// Turning the framebuffer's colour indices into the pixels a modern screen takes.
#pragma once

#include <cstdint>
#include <span>

#include "platform/framebuffer.h"

namespace korva {

// A 6-bit palette channel on the 8-bit scale: 0 stays 0 and 63 becomes 255.
constexpr std::uint32_t widenChannel(int level) {
  return static_cast<std::uint32_t>(level * 4 + level / 16);
}

// 0xAARRGGBB, fully opaque.
constexpr std::uint32_t toArgb(PaletteColour colour) {
  return 0xFF000000u | widenChannel(colour.red) << 16 | widenChannel(colour.green) << 8 |
         widenChannel(colour.blue);
}

// The picture through the palette as it stands now; `argb` holds width x height pixels.
void convertFrame(const Framebuffer& frame, std::span<std::uint32_t> argb);

}  // namespace korva
