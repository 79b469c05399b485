// The end of a round: the beaten riders' walls turn grey, the survivor is named, and its bonus
// counts up on its readout.
#pragma once

#include "core/game.h"
#include "platform/framebuffer.h"

namespace korva {

// Greys every eliminated rider's wall at once and names the survivor: its number, or kNoRider
// when nobody survived.
int settleRound(Framebuffer& screen, const RoundState& round);

// The survivor's 500 points in 100 increments of 5, each new score drawn on its readout and held
// on the screen long enough to be seen. Nothing for a draw.
void countUpBonus(Game& game, int winner);

// The whole settlement of a round played out, as every kind of play settles it: the walls
// greyed, the survivor (or nobody) as the session's round winner, then its bonus counted up.
void settleRoundWithBonus(Game& game);

}  // namespace korva
