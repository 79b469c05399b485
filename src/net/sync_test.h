// The sync test rollback libraries ship with: every step saved before it is played and its
// checksum kept, and every so many steps the state saved that far back loaded and those steps
// played again with the inputs they had, each checksum compared with the first time's. A state
// the game saves or loads only in part, or a step that reads something outside its state, shows
// as the first step where the two plays part. It runs over a whole session as a mode of its own
// (`korva --sync-test N --headless --rounds R`), and the tests run it against a play without
// rollbacks.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <optional>
#include <vector>

#include "net/rollback.h"
#include "platform/keyboard.h"
#include "platform/machine.h"
#include "session/session.h"

namespace korva {

// Where a rolled-back play parted from the first one.
struct SyncBreak {
  long step = 0;                 // the checksum after this step (counted from 0) differs
  std::uint64_t straight = 0;    // the first time, or in a play without rollbacks
  std::uint64_t rolledBack = 0;  // played again after loading a saved state
};

// One round's steps on `game`, rolled back every `distance` steps (1 .. kMostRollbackWindow).
class RollingBack {
 public:
  RollingBack(RollbackGame& game, long distance);

  // Saves the state, plays the next step with `inputs` and keeps its checksum; then, if it is
  // the distance's step, loads the state saved `distance` steps back and plays those steps
  // again, comparing. Returns what the step did the first time.
  StepResult play(const StepInputs& inputs);
  // Plays again, from the last rollback's step, the steps since: for a round that ends between
  // two, so that its last steps are checked too.
  void finish();

  long steps() const { return static_cast<long>(checksums_.size()); }
  long rollbacks() const { return rollbacks_; }
  // The checksum after each step, the first time it was played.
  const std::vector<std::uint64_t>& checksums() const { return checksums_; }
  // Set at the first step whose checksum played again differs; nothing is played after it.
  const std::optional<SyncBreak>& parted() const { return parted_; }

 private:
  void rollBack(long from);

  RollbackGame& game_;
  long distance_;
  std::vector<StepInputs> inputs_;
  std::vector<std::uint64_t> checksums_;
  long rollbacks_ = 0;
  std::optional<SyncBreak> parted_;
};

// The inputs of each step: the same for the same step every time it is asked.
using InputsOfStep = std::function<StepInputs(long step)>;

// The checksum after each of `steps` steps of `game`, played without a rollback.
std::vector<std::uint64_t> playStraight(RollbackGame& game, const InputsOfStep& inputs, long steps);

// Plays `game`, started as the straight play's was, for as many steps as `straight` has, rolling
// back every `distance` steps (1 .. kMostRollbackWindow) as RollingBack does, and compares each
// checksum of the first play with the straight play's too; nothing when all agree.
std::optional<SyncBreak> playRollingBack(RollbackGame& game, const InputsOfStep& inputs,
                                         const std::vector<std::uint64_t>& straight, long distance);

// The session's steps with each round played rolling back every `distance` steps, its keys
// typed at `keys`, one poll a step as in any round. A round whose plays part ends the session
// with status 1 and says where.
class SyncTestSteps final : public ForwardingSteps {
 public:
  SyncTestSteps(SessionSteps& inner, Keyboard& keys, long distance);
  SessionStepResult playRound(Game& game) override;

  long steps() const { return steps_; }
  long rollbacks() const { return rollbacks_; }

 private:
  Keyboard& keys_;
  long distance_;
  long round_ = 0;
  long steps_ = 0;
  long rollbacks_ = 0;
};

struct SyncTestRun {
  std::vector<std::filesystem::path> glyphFolders;
  long distance = 1;
  long rounds = 1;
  std::optional<std::uint64_t> seed;  // the pilot's; none: the time of day
  // The keys typed at random steps (random_keys.h); none: nobody types.
  std::optional<std::uint64_t> randomKeys;
};

// `rounds` rounds of a whole session on the machine `open` gives, each round's line on `lines`
// as a headless run prints them and a last line that counts the rollbacks, rolling back every
// `distance` steps. Returns 0 when every checksum played again agreed, 1 after saying on
// `errors` where one parted first, or the status of a stop.
int runSyncTest(const MachineFactory& open, const SyncTestRun& run, std::ostream& lines,
                std::ostream& errors);

}  // namespace korva
