// Placeholder until its own work lands; replaced wholesale.
#include "render/digit_glyphs.h"
#include "session/game.h"
namespace korva {
void loadDigitGlyphs(Game& game) {
  game.display.setMode(DisplayMode::Graphics320x200);
}
}  // namespace korva
