// The pilot of unclaimed riders: evades what is one step ahead and now and then turns at random.
#pragma once

#include "core/game_state.h"
#include "platform/chance.h"
#include "platform/framebuffer.h"

namespace korva {

// May change the rider's heading; draws from `chance` as the pilot's rules say, in their order.
void steerByPilot(const Framebuffer& screen, Chance& chance, Rider& rider);
// Colour index one unit along `heading` from the rider; the rider does not move.
int lookAhead(const Framebuffer& screen, const Rider& rider, Heading heading);

}  // namespace korva
