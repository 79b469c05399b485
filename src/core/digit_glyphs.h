// The ten digit images of the score readouts: the slots "d0.dat" .. "d9.dat" are loaded into at
// start-up, and the same images decoded once for drawing.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace korva {

inline constexpr std::size_t kGlyphSlotBytes = 256;
using GlyphSlot = std::array<std::uint8_t, kGlyphSlotBytes>;

// The glyph cell every loaded image is trimmed to.
inline constexpr int kGlyphWidth = 8;
inline constexpr int kGlyphHeight = 16;

// Slot k holds digit k's 8 x 16 image record once loading is done.
struct DigitGlyphs {
  std::array<GlyphSlot, 10> slots{};
};

// A digit's cell as colour indices, row by row.
using DigitCell = std::array<std::uint8_t, kGlyphWidth * kGlyphHeight>;
// Digit k's cell; nothing for a slot that holds no complete 8 x 16 image, which draws nothing.
using DigitCells = std::array<std::optional<DigitCell>, 10>;

// Decoded once after loading, so a readout copies rows of indices instead of reading planes.
DigitCells decodeDigitGlyphs(const DigitGlyphs& glyphs);

}  // namespace korva
