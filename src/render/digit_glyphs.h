// The ten digit images of the score readouts, filled once at start-up from "d0.dat" .. "d9.dat".
#pragma once

#include <array>
#include <cstdint>

namespace korva {

inline constexpr std::size_t kGlyphSlotBytes = 256;
using GlyphSlot = std::array<std::uint8_t, kGlyphSlotBytes>;

// Slot k holds digit k's 8 x 16 image record once loading is done.
struct DigitGlyphs {
  std::array<GlyphSlot, 10> slots{};
};


}  // namespace korva
