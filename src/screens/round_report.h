// The report after each round: the winner, the wins and who was eliminated by whom.
#pragma once

#include "core/game.h"

namespace korva {

void showRoundReport(Game& game);

}  // namespace korva
