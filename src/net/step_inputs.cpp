// A step of a network round, played from its agreed inputs.
#include "net/step_inputs.h"

#include <span>

namespace korva {

StepResult playStepInputs(Game& game, const StepInputs& inputs) {
  StepResult result;
  for (int m = 1; m <= kMostMachines; ++m) {
    if (!inputs.leaving.has(m)) continue;
    const RiderTable<bool> returned = returnToPilotFrom(game.play.round, m);
    for (int rider = 1; rider <= kRiderCount; ++rider) {
      result.returnedToPilot[rider] = result.returnedToPilot[rider] || returned[rider];
    }
  }
  std::array<MachineKey, kMostMachines> keys{};
  std::size_t count = 0;
  for (int m = 1; m <= kMostMachines; ++m) {
    const KeyCode key = inputs.keys[static_cast<std::size_t>(m - 1)];
    if (key != kNoKey) keys[count++] = {m, roundKeyText(key)};
  }
  result.outcome = playStep(game, std::span<const MachineKey>{keys}.first(count));
  return result;
}

std::vector<std::string> appliedKeys(const StepInputs& inputs) {
  std::vector<std::string> keys;
  for (const KeyCode key : inputs.keys) {
    if (key == kNoKey) continue;
    keys.emplace_back(roundKeyText(key));
    if (key == kEscapeCode) break;
  }
  return keys;
}

}  // namespace korva
