// The computer pilot: no memory and no plan, one unit of look-ahead and the odd random turn.
#include "round/computer_pilot.h"

#include <algorithm>
#include <array>

#include "round/arena_geometry.h"
#include "round/rider_step.h"

namespace korva {
namespace {

// Slot 0 turns counter-clockwise on the screen, slot 1 clockwise.
std::array<Heading, 2> turnPair(Heading heading) {
  return {heading == 1 ? 4 : heading - 1, heading % 4 + 1};
}

// One call in 80 on average: 400 r above 395.
constexpr double kRandomTurnScale = 400.0;
constexpr double kRandomTurnThreshold = 395.0;

}  // namespace

int lookAhead(const Game& game, int rider, Heading heading) {
  const Rider& self = game.round.riders[rider];
  const GridMove move = headingMove(heading);
  const ScreenPoint ahead = toScreen(self.x + move.dx, self.y + move.dy);
  return game.display.getPixel(ahead.x, ahead.y);
}

void steerByPilot(Game& game, int rider) {
  Rider& self = game.round.riders[rider];

  // Evasion, drawing only when the way ahead is blocked. The second side is taken untested:
  // with both sides blocked the rider is lost whichever it picks.
  if (isSolid(lookAhead(game, rider, self.heading))) {
    const std::array<Heading, 2> turns = turnPair(self.heading);
    const std::size_t first = game.chance.randomUnit() < 0.5 ? 0 : 1;
    self.heading = isSolid(lookAhead(game, rider, turns[first])) ? turns[1 - first] : turns[first];
  }

  // The random turn is tried on every call and may replace the evasion's choice.
  if (kRandomTurnScale * game.chance.randomUnit() > kRandomTurnThreshold) {
    const Heading candidate =
        std::clamp(static_cast<int>(4.0 * game.chance.randomUnit()) + 1, kHeadingUp, kHeadingLeft);
    if (!isSolid(lookAhead(game, rider, candidate))) self.heading = candidate;
  }
}

}  // namespace korva
