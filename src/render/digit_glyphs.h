// The ten digit images of the score readouts, read once at start-up from "d0.dat" .. "d9.dat".
#pragma once

#include <array>
#include <cstdint>

namespace korva {

struct Game;

inline constexpr std::size_t kGlyphSlotBytes = 256;
using GlyphSlot = std::array<std::uint8_t, kGlyphSlotBytes>;

// Slot k holds digit k's 8 x 16 image record once loading is done.
struct DigitGlyphs {
  std::array<GlyphSlot, 10> slots{};
};

// Reads all ten files, then trims each image to 8 x 16 through the 320 x 200 scratch mode.
// A missing or unusable file stops the program with a message.
void loadDigitGlyphs(Game& game);

}  // namespace korva
