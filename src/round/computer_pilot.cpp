// The computer pilot: no memory and no plan, one unit of look-ahead and the odd random turn.
#include "round/computer_pilot.h"

#include <algorithm>
#include <array>

namespace korva {
namespace {

// Slot 0 turns counter-clockwise on the screen, slot 1 clockwise.
std::array<Heading, 2> turnPair(Heading heading) {
  return {turnCounterClockwise(heading), turnClockwise(heading)};
}

// One call in 80 on average: 400 r above 395.
constexpr double kRandomTurnScale = 400.0;
constexpr double kRandomTurnThreshold = 395.0;

// The random candidate 1..4 from r in [0, 1): each heading with chance 1/4. A number at the very
// top of the range cannot make a fifth heading.
Heading candidateFrom(double r) {
  return static_cast<Heading>(std::clamp(static_cast<int>(4.0 * r) + 1, 1, 4));
}

}  // namespace

int lookAhead(const Framebuffer& screen, const Rider& rider, Heading heading) {
  const GridMove move = headingMove(heading);
  const ScreenPoint ahead = toScreen(rider.x + move.dx, rider.y + move.dy);
  return screen.getPixel(ahead.x, ahead.y);
}

void steerByPilot(const Framebuffer& screen, Chance& chance, Rider& rider) {
  // Evasion, drawing only when the way ahead is blocked. The second side is taken untested:
  // with both sides blocked the rider is lost whichever it picks.
  if (isSolid(lookAhead(screen, rider, rider.heading))) {
    const std::array<Heading, 2> turns = turnPair(rider.heading);
    const std::size_t first = chance.randomUnit() < 0.5 ? 0 : 1;
    rider.heading =
        isSolid(lookAhead(screen, rider, turns[first])) ? turns[1 - first] : turns[first];
  }

  // The random turn is tried on every call and may replace the evasion's choice.
  if (kRandomTurnScale * chance.randomUnit() > kRandomTurnThreshold) {
    const Heading candidate = candidateFrom(chance.randomUnit());
    if (!isSolid(lookAhead(screen, rider, candidate))) rider.heading = candidate;
  }
}

}  // namespace korva
