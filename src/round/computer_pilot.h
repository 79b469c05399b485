// The pilot of unclaimed riders: evades what is one step ahead and now and then turns at random.
#pragma once

#include "session/game.h"

namespace korva {

void steerByPilot(Game& game, int rider);
// Colour index one unit along `heading` from the rider; the rider does not move.
int lookAhead(const Game& game, int rider, Heading heading);

}  // namespace korva
