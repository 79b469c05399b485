// One rider in play for one step: steer, move, test the pixel, draw head and wall, score.
#pragma once

#include "session/game.h"

namespace korva {

// Colour indices below this are solid: moving onto one eliminates a rider.
inline constexpr int kFirstPassableColour = 6;
constexpr bool isSolid(int colour) {
  return colour < kFirstPassableColour;
}

// A rider's wall hangs in its number plus this.
inline constexpr int kWallColourOffset = 6;

struct GridMove {
  int dx = 0;
  int dy = 0;
};

// One unit along a heading on the grid.
constexpr GridMove headingMove(Heading heading) {
  switch (heading) {
    case kHeadingUp:
      return {0, -1};
    case kHeadingRight:
      return {-1, 0};
    case kHeadingDown:
      return {0, 1};
    case kHeadingLeft:
      return {1, 0};
    default:
      return {};
  }
}

void stepRider(Game& game, int rider);

}  // namespace korva
