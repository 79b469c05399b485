// Reading the ten digit glyph files at start-up, and the stop when one cannot be used.
#pragma once

#include "core/digit_glyphs.h"
#include "core/game.h"

namespace korva {

// Reads all ten files into the slots of `glyphs`, then trims each image to 8 x 16 through the
// 320 x 200 scratch mode. A missing or unusable file stops the program with a message.
void loadDigitGlyphs(Game& game, DigitGlyphs& glyphs);

}  // namespace korva
