// The records the round engine, the readouts and the report share: the tallies of the whole
// run (GameSession) and the riders of the current round (RoundState).
#pragma once

#include <array>
#include <cassert>
#include <cstdint>

#include "core/arena_geometry.h"
#include "core/rider_table.h"

namespace korva {

// Colours a rider can run into, and the tally's columns: the four top lines and the white wall
// tops.
inline constexpr int kDeathColourCount = 5;

struct Rider {
  int x = 0;
  int y = 0;
  Heading heading = Heading::Up;
  int fadeCount = 0;  // 0 in play, 1 on the elimination step, then up to 30
  bool computerSteered = true;
  friend bool operator==(const Rider&, const Rider&) = default;
};

// Eliminations of rider p on colour c (1..4 a rider's top line, 5 the wall tops).
class DeathTally {
 public:
  int& at(int rider, int colour) { return counts_[rider][slot(colour)]; }
  int at(int rider, int colour) const { return counts_[rider][slot(colour)]; }
  friend bool operator==(const DeathTally&, const DeathTally&) = default;

 private:
  static std::size_t slot(int colour) {
    assert(colour >= 1 && colour <= kDeathColourCount);
    return static_cast<std::size_t>(colour - 1);
  }
  RiderTable<std::array<int, kDeathColourCount>> counts_{};
};

inline constexpr int kNoRider = 0;

struct GameSession {
  // Wider than the 16 bits of the other counts: a long session passes 32767 points per rider.
  RiderTable<std::int32_t> score{};
  RiderTable<int> wins{};
  DeathTally deathTally{};
  int roundWinner = kNoRider;
  friend bool operator==(const GameSession&, const GameSession&) = default;
};

// No machine: the rider is the pilot's, or the round is played on one machine alone.
inline constexpr int kNoMachine = 0;

struct RoundState {
  RiderTable<Rider> riders{};
  int eliminatedCount = 0;
  long steps = 0;  // steps played to their end so far in this round
  // In a round several machines play: the machine whose key last steered each rider, so the
  // riders of a machine that leaves go back to the computer pilot.
  RiderTable<int> steeredBy{};
  friend bool operator==(const RoundState&, const RoundState&) = default;
};

}  // namespace korva
