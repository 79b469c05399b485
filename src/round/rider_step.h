// One rider's turn in a step: a rider in play steers, moves, tests the pixel, draws its head and
// wall; a rider already out fades its wall instead.
#pragma once

#include "core/game_state.h"
#include "platform/chance.h"
#include "platform/framebuffer.h"

namespace korva {

// What a rider in play ran into on its move, for the step to book.
struct RiderMove {
  int colourMet = 0;  // the colour index of the pixel it moved onto
  bool eliminated() const { return isSolid(colourMet); }
};

// Rider `number` (1..4) in play: the pilot steers it unless a person has claimed it; it moves
// one unit, is eliminated on a solid pixel (its top-line colour turns white and its fadeCount
// becomes 1), and draws its head and the wall beneath it, on the elimination step too.
RiderMove stepRider(Framebuffer& screen, Chance& chance, Rider& rider, int number);

// What a move adds up to: a point for the rider, and for an elimination the round's count and
// the session's tally under the colour met.
void bookRiderMove(GameSession& session, RoundState& round, int number, RiderMove move);

// Rider `number` out of play: its wall colour moves one level toward the arena's grey, until
// its fade is complete.
void fadeWall(Framebuffer& screen, Rider& rider, int number);

}  // namespace korva
