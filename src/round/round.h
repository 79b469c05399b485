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
inline constexpr Duration kStepLength = Duration{std::chrono::seconds{1}} / kStepsPerSecond;

struct SteeringKey {
  std::string_view text;
  int rider;
  Heading heading;
};

// Four keys per rider. A key steers only when its whole text matches byte for byte: "W" (Shift
// or Caps Lock) and a lone "H" steer nothing. The arrows are extended keys, code 0 first.
inline constexpr std::array<SteeringKey, 16> SteeringKeyTable{{
    {"w", 1, kHeadingUp},
    {"d", 1, kHeadingRight},
    {"s", 1, kHeadingDown},
    {"a", 1, kHeadingLeft},
    {"i", 2, kHeadingUp},
    {"l", 2, kHeadingRight},
    {"k", 2, kHeadingDown},
    {"j", 2, kHeadingLeft},
    {std::string_view{"\0H", 2}, 3, kHeadingUp},
    {std::string_view{"\0M", 2}, 3, kHeadingRight},
    {std::string_view{"\0P", 2}, 3, kHeadingDown},
    {std::string_view{"\0K", 2}, 3, kHeadingLeft},
    {"8", 4, kHeadingUp},
    {"6", 4, kHeadingRight},
    {"5", 4, kHeadingDown},
    {"4", 4, kHeadingLeft},
}};

// Set-up, steps paced at kStepsPerSecond until three or four riders are out, then settlement.
// Does not return when Escape is pressed: the program ends from inside the step.
void playRound(Game& game);
void setUpRound(Game& game);
// One step, unpaced: one key poll, then riders 1..4 in order. True when the round is over.
bool playStep(Game& game);
// A steering key sets its rider's heading and hands it to a person; Escape ends the program.
void applyKey(Game& game, std::string_view key);

}  // namespace korva
