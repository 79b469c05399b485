// One round from set-up to settlement: the step loop, the steering keys and Escape.
#pragma once

#include <array>
#include <chrono>
#include <string>
#include <string_view>

#include "session/game.h"

namespace korva {

// Steps per second of a round.
inline constexpr int kStepsPerSecond = 100;

struct SteeringKey {
  std::string_view text;
  int rider;
  Heading heading;
};

void playRound(Game& game);
void setUpRound(Game& game);
// A steering key sets its rider's heading and hands it to a person; Escape ends the program.
void applyKey(Game& game, std::string_view key);

}  // namespace korva
