// The sync test rollback libraries ship with: the same steps played straight and again with a
// rollback every so many steps, the state checksum compared after every step. A state the game
// saves or loads only in part, or a step that reads something outside its state, shows as the
// first step where the two plays part.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "net/rollback.h"

namespace korva {

// The inputs of each step: the same for the same step every time it is asked.
using InputsOfStep = std::function<StepInputs(long step)>;

// Where a rolled-back play parted from the straight one.
struct SyncBreak {
  long step = 0;  // the checksum after this step (counted from 0) differs
  std::uint64_t straight = 0;
  std::uint64_t rolledBack = 0;
};

// The checksum after each of `steps` steps of `game`, played without a rollback.
std::vector<std::uint64_t> playStraight(RollbackGame& game, const InputsOfStep& inputs, long steps);

// Plays `game`, started as the straight play's was, for as many steps as `straight` has, and
// every `distance` steps (1 .. kMostRollbackWindow) loads the state saved `distance` steps back and
// advances again, as a rollback that far would. Compares the checksum after every step played,
// the first time and again, with the straight play's; nothing when all agree.
std::optional<SyncBreak> playRollingBack(RollbackGame& game, const InputsOfStep& inputs,
                                         const std::vector<std::uint64_t>& straight, long distance);

}  // namespace korva
