// The rider step. Collision is read off the screen: a pixel's colour is the only record of
// where the trails are.
#include "round/rider_step.h"

#include "round/arena_geometry.h"
#include "render/score_readout.h"
#include "round/computer_pilot.h"

namespace korva {
namespace {

inline constexpr PaletteColour kEliminatedTrailColour{63, 63, 63};

}  // namespace

void stepRider(Game& game, int rider) {
  Display& display = game.display;
  Rider& self = game.round.riders[rider];
  if (self.computerSteered) steerByPilot(game, rider);

  const GridMove move = headingMove(self.heading);
  self.x += move.dx;
  self.y += move.dy;

  const ScreenPoint head = toScreen(self.x, self.y);
  const int met = display.getPixel(head.x, head.y);
  if (isSolid(met)) {
    self.fadeCount = 1;
    // Inside the arena only top lines and wall tops (1..5) can be met; anything else (a screen
    // without an arena, off the screen) still stops the rider but has no column to count in.
    if (met >= 1 && met <= kDeathColourCount) ++game.session.deathTally.at(rider, met);
    ++game.round.eliminatedCount;
    // The whole trail and the label turn white at once.
    display.setPaletteEntry(rider, colourValue(kEliminatedTrailColour));
  }

  // Drawn on the elimination step too, over whatever was met.
  display.setPixel(head.x, head.y, rider);
  for (int k = 1; k <= kWallHeight; ++k) {
    // The wall never covers a top line or a wall top: it ends just above the first one.
    if (isSolid(display.getPixel(head.x, head.y + k))) break;
    display.setPixel(head.x, head.y + k, rider + kWallColourOffset);
  }

  ++game.session.score[rider];
  drawNumber(display, game.glyphs, kScoreReadoutX, scoreReadoutY(rider), game.session.score[rider]);
}

}  // namespace korva
