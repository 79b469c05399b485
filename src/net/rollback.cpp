// Saving, taking back and playing again the steps of a round.
#include "net/rollback.h"

#include <algorithm>
#include <cassert>

namespace korva {

// Plays steps on guessed keys and repairs wrong guesses afterwards. addKey and dropMachine just
// mark the earliest step to play again in replayFrom_; correct, which advance runs before a new
// step, loads the state saved before that step and plays forward through playNext. Keys and saved
// states lie in rings indexed by step, so an old step's entry is overwritten in time, and
// savedStep_ tells which step a saved state belongs to. bind has to come before a save, load or
// step of RoundRollbackGame, which work through the pointers it sets.
RoundRollbackGame::RoundRollbackGame() : saved_(kSnapshotCount) {}

void RoundRollbackGame::bind(Game& game) {
  game_ = &game;
}

void RoundRollbackGame::save(int place) {
  game_->play.capture(saved_[static_cast<std::size_t>(place)]);
}

void RoundRollbackGame::load(int place) {
  game_->play.restore(saved_[static_cast<std::size_t>(place)]);
}

StepResult RoundRollbackGame::advance(const StepInputs& inputs) {
  return playStepInputs(*game_, inputs);
}

std::uint64_t RoundRollbackGame::savedChecksum(int place) const {
  return saved_[static_cast<std::size_t>(place)].checksum();
}

std::uint64_t RoundRollbackGame::liveChecksum() const {
  return game_->play.checksum();
}

RollbackRound::RollbackRound() = default;

void RollbackRound::start(Game& game, MachineSet machines, int localMachine, RoundPace pace) {
  round_.bind(game);
  start(round_, machines, localMachine, pace);
}

void RollbackRound::start(RollbackGame& game, MachineSet machines, int localMachine,
                          RoundPace pace) {
  game_ = &game;
  machines_ = machines;
  local_ = localMachine;
  pace_ = {std::clamp(pace.window, kLeastRollbackWindow, kMostRollbackWindow),
           std::clamp(pace.inputDelay, 0L, kMostInputDelay)};
  current_ = 0;
  replayFrom_ = kNever;
  ending_.reset();
  knownThrough_.fill(0);
  // The steps before the first key this machine can have: none of its keys, known at once. A
  // round that plays as no machine (a watcher, a session server) has no keys of its own.
  if (local_ != kNoMachine) {
    for (long step = 0; step < pace_.inputDelay; ++step) {
      known_[slot(local_)][ringAt(step)] = kNoKey;
    }
    knownThrough_[slot(local_)] = pace_.inputDelay;
  }
  leavesAt_.fill(kNever);
  released_.fill({});
  savedStep_.fill(-1);
  stats_ = {};
}

long RollbackRound::confirmed() const {
  // A machine of its own never knows keys past its own steps; one that plays as none knows as
  // far as every machine has sent, though never past the round's end when all have left.
  long least = local_ == kNoMachine ? kNever : current_;
  for (int m = 1; m <= kMostMachines; ++m) {
    if (!machines_.has(m)) continue;
    const long known = knownThrough_[slot(m)];
    // A machine that has left is known for good once its keys up to its leaving are.
    if (known >= leavesAt_[slot(m)]) continue;
    least = std::min(least, known);
  }
  return least == kNever ? current_ : least;
}

KeyCode RollbackRound::knownKey(int machine, long step) const {
  // Unlike keyFor, this takes no account of leaving: it gives the key as received, and an unknown
  // step is a caller's error.
  assert(step < knownThrough(machine));
  return known_[slot(machine)][ringAt(step)];
}

KeyCode RollbackRound::keyFor(int machine, long step) const {
  const std::size_t m = slot(machine);
  if (step >= leavesAt_[m] || step >= knownThrough_[m]) return kNoKey;
  return known_[m][ringAt(step)];
}

bool RollbackRound::addKey(int machine, long step, KeyCode key) {
  if (step >= front() + kKeysAhead) return false;
  if (machine == local_ || !machines_.has(machine)) return true;
  const std::size_t m = slot(machine);
  if (step != knownThrough_[m]) return true;
  known_[m][ringAt(step)] = key;
  knownThrough_[m] = step + 1;
  // A step already played guessed this machine's key: played again if the guess was wrong.
  if (step < current_ && step < leavesAt_[m] && used_[m][ringAt(step)] != key) {
    replayFrom_ = std::min(replayFrom_, step);
  }
  return true;
}

bool RollbackRound::dropMachine(int machine, long fromStep) {
  if (!machines_.has(machine) || machine == local_) return true;
  if (fromStep < confirmed() || fromStep >= front() + kKeysAhead) return false;
  const std::size_t m = slot(machine);
  if (fromStep >= leavesAt_[m]) return true;
  leavesAt_[m] = fromStep;
  if (fromStep < current_) replayFrom_ = std::min(replayFrom_, fromStep);
  return true;
}

bool RollbackRound::canAdvance() const {
  return !ending_ && current_ - confirmed() < pace_.window &&
         current_ < static_cast<long>(kMostRoundSteps);
}

void RollbackRound::advance(KeyCode localKey) {
  // Every step still to be played again is, before a new one: the window is counted from there.
  correct();
  assert(canAdvance());
  if (needsLocalKey()) {
    const std::size_t m = slot(local_);
    const long step = current_ + pace_.inputDelay;
    known_[m][ringAt(step)] = localKey;
    knownThrough_[m] = step + 1;
  }
  playNext();
}

long RollbackRound::correct() {
  if (replayFrom_ >= current_) {
    replayFrom_ = kNever;
    return 0;
  }
  const long from = replayFrom_;
  const long until = current_;
  replayFrom_ = kNever;
  assert(savedStep_[static_cast<std::size_t>(placeOf(from))] == from);
  game_->load(placeOf(from));
  current_ = from;
  // The old ending may rest on a wrong guess, so the replay has to find it again, and it may come
  // earlier or not at all.
  ending_.reset();
  while (current_ < until && !ending_) playNext();
  const long depth = until - from;
  ++stats_.rollbacks;
  // A replay can stop early at an ending. Taken back from 46 to 40 and ending at step 42, it
  // leaves current_ at 43: 3 steps replayed, though the depth is 6.
  stats_.stepsReplayed += current_ - from;
  stats_.deepestRollback = std::max(stats_.deepestRollback, depth);
  return depth;
}

bool RollbackRound::over() const {
  // After an ending at step 57, confirmed() has to reach 58. A replay still pending at or before
  // 57 could undo the ending, so it holds the answer back as well.
  return ending_ && confirmed() > ending_->step && replayFrom_ > ending_->step;
}

void RollbackRound::playNext() {
  const long step = current_;
  // Saved before anything is applied, so loading this place and playing the step again starts from
  // the same state. It replaces the state from 32 steps earlier.
  game_->save(placeOf(step));
  savedStep_[static_cast<std::size_t>(placeOf(step))] = step;

  StepInputs inputs;
  int escapedBy = 0;
  for (int m = 1; m <= kMostMachines; ++m) {
    if (!machines_.has(m)) continue;
    if (leavesAt_[slot(m)] == step) inputs.leaving.add(m);
    const KeyCode key = keyFor(m, step);
    // Keeps the key really applied, guess or not, for addKey to compare with the one that arrives.
    used_[slot(m)][ringAt(step)] = key;
    inputs.keys[slot(m)] = key;
    if (key == kEscapeCode && escapedBy == 0) escapedBy = m;
  }

  const StepResult result = game_->advance(inputs);
  released_[ringAt(step)] = result.returnedToPilot;
  ++current_;
  if (result.outcome == StepOutcome::RoundOver) {
    ending_ = RoundEnding{RoundEnding::Kind::RoundOver, step, 0};
  } else if (result.outcome == StepOutcome::EscapePressed) {
    ending_ = RoundEnding{RoundEnding::Kind::Escape, step, escapedBy};
  }
}

void RollbackRound::takeBackTo(long steps) {
  // The state before step n is the state after n steps, so place n serves both readings. If that
  // place has since been reused for another step, nothing changes.
  if (steps >= current_ || savedStep_[static_cast<std::size_t>(placeOf(steps))] != steps) return;
  game_->load(placeOf(steps));
  current_ = steps;
  replayFrom_ = kNever;
  ending_.reset();
}

std::uint64_t RollbackRound::checksumAfter(long steps) const {
  if (steps == current_) return liveChecksum();
  assert(savedStep_[static_cast<std::size_t>(placeOf(steps))] == steps);
  return game_->savedChecksum(placeOf(steps));
}

std::uint64_t RollbackRound::liveChecksum() const {
  return game_->liveChecksum();
}

StepInputs RollbackRound::inputsOf(long step) const {
  StepInputs inputs;
  for (int m = 1; m <= kMostMachines; ++m) {
    if (!machines_.has(m)) continue;
    if (leavesAt_[slot(m)] == step) inputs.leaving.add(m);
    inputs.keys[slot(m)] = keyFor(m, step);
  }
  return inputs;
}

std::vector<std::string> RollbackRound::keysOfStep(long step) const {
  return appliedKeys(inputsOf(step));
}

std::vector<int> RollbackRound::ridersReleasedAt(long step) const {
  std::vector<int> riders;
  for (int rider = 1; rider <= kRiderCount; ++rider) {
    // Shows the step as last played, since a replay writes this entry again.
    if (released_[ringAt(step)][rider]) riders.push_back(rider);
  }
  return riders;
}

}  // namespace korva
