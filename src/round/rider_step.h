// One rider in play for one step: steer, move, test the pixel, draw head and wall, score.
#pragma once

#include "session/game.h"

namespace korva {

void stepRider(Game& game, int rider);

}  // namespace korva
