// One machine's game in a network round of the host (this machine) and machine 2, on
// memory-only services: what the rollback's tests and benchmarks play on.
#pragma once

#include <cstdint>

#include "core/colour_table.h"
#include "core/play_state.h"
#include "net/random_keys.h"
#include "net/rollback.h"
#include "net/wire.h"
#include "platform/headless/immediate_presentation.h"
#include "platform/headless/virtual_clock.h"
#include "platform/silent_tones.h"
#include "round/round.h"

namespace korva {

struct RollbackMachine {
  explicit RollbackMachine(std::uint64_t seed) : chance(play.generator, seed) {
    play.display.setMode(DisplayMode::Graphics640x480);
    applyColourTable(play.display.frame);
    chance.seedFromClock();
    newRound();
  }
  // A fresh round, played by the host and machine 2.
  void newRound() {
    setUpRound(game);
    rollback.start(game, *MachineSet::fromBits(0b11), kHostMachine);
  }

  PlayState play;
  IdleKeys keys;
  SilentTones tones;
  SeededChance chance;
  VirtualClock clock;
  ImmediatePresentation presentation;
  Game game{play, keys, tones, chance, clock, presentation};
  RollbackRound rollback;
};

}  // namespace korva
