// The rider step and the fade. Collision is read off the screen: a pixel's colour is the only
// record of where the trails are.
#include "round/rider_step.h"

#include "core/colour_table.h"
#include "round/computer_pilot.h"

namespace korva {
namespace {

// The fade ends at the arena walls' grey.
constexpr int kFadeEnd = 30;

}  // namespace

RiderMove stepRider(Framebuffer& screen, Chance& chance, Rider& rider, int number) {
  if (rider.computerSteered) steerByPilot(screen, chance, rider);

  const GridMove move = headingMove(rider.heading);
  rider.x += move.dx;
  rider.y += move.dy;

  const ScreenPoint head = toScreen(rider.x, rider.y);
  const RiderMove result{screen.getPixel(head.x, head.y)};
  if (result.eliminated()) {
    rider.fadeCount = 1;
    // The whole trail and the label turn white at once.
    screen.setPaletteEntry(riderColour(number), colourValue(tableColour(colour::kWhite)));
  }

  // Drawn on the elimination step too, over whatever was met.
  screen.setPixel(head.x, head.y, riderColour(number));
  for (int k = 1; k <= kWallHeight; ++k) {
    // The wall never covers a top line or a wall top: it ends just above the first one.
    if (isSolid(screen.getPixel(head.x, head.y + k))) break;
    screen.setPixel(head.x, head.y + k, riderWallColour(number));
  }
  return result;
}

void bookRiderMove(GameSession& session, RoundState& round, int number, RiderMove move) {
  ++session.score[number];
  if (!move.eliminated()) return;
  ++round.eliminatedCount;
  // Inside the arena only top lines and wall tops (1..5) can be met; anything else (a screen
  // without an arena, off the screen) still stops the rider but has no column to count in.
  if (move.colourMet >= 1 && move.colourMet <= kDeathColourCount) {
    ++session.deathTally.at(number, move.colourMet);
  }
}

void fadeWall(Framebuffer& screen, Rider& rider, int number) {
  if (rider.fadeCount >= kFadeEnd) return;
  const int n = ++rider.fadeCount;
  // The channels the wall colour has at 30 stay there; the dark ones rise with n.
  const int wall = riderWallColour(number);
  PaletteColour colour = tableColour(wall);
  if (colour.red == 0) colour.red = n;
  if (colour.green == 0) colour.green = n;
  if (colour.blue == 0) colour.blue = n;
  screen.setPaletteEntry(wall, colourValue(colour));
}

}  // namespace korva
