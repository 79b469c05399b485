// What happens after eliminations: walls fading to grey, then the winner and the bonus.
#pragma once

#include "session/game.h"

namespace korva {

void fadeWall(Game& game, int rider);
void settleRound(Game& game);

}  // namespace korva
