// One step of a round several machines play, as the machines agreed on it: each machine's key
// and the machines that leave at it. Played the same way wherever it is played, by a machine
// that rolls back and by one that only follows the keys every machine has confirmed, so both
// come to the same state.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "core/game.h"
#include "core/game_state.h"
#include "net/key_code.h"
#include "net/wire.h"
#include "round/round.h"

namespace korva {

struct StepInputs {
  // Machine m's key at m - 1, in the machines' order: none for a machine that does not play,
  // has left, or whose key is not known yet (guessed as none).
  std::array<KeyCode, kMostMachines> keys{};
  // The machines leaving at this step: the riders they steered go back to the pilot before any
  // key.
  MachineSet leaving;
  friend bool operator==(const StepInputs&, const StepInputs&) = default;
};

// What a step did.
struct StepResult {
  StepOutcome outcome = StepOutcome::RoundGoesOn;
  RiderTable<bool> returnedToPilot{};
};

// Plays one step of `game`'s round with these inputs: the leaving machines' riders back to the
// pilot, then each machine's key in the machines' order, then the riders' turns.
StepResult playStepInputs(Game& game, const StepInputs& inputs);

// The keys the step applies, as a recording keeps them: in machine order, and nothing after
// Escape, which ends the step.
std::vector<std::string> appliedKeys(const StepInputs& inputs);

}  // namespace korva
