// Saving, taking back and playing again the steps of a round.
#include "net/rollback.h"

#include <algorithm>
#include <cassert>

#include "session/state_checksum.h"

namespace korva {

RollbackRound::RollbackRound() : snapshots_(kSnapshotCount) {}

void RollbackRound::start(Game& game, SeededChance& chance, MachineSet machines, int localMachine) {
  game_ = &game;
  chance_ = &chance;
  machines_ = machines;
  local_ = localMachine;
  current_ = 0;
  replayFrom_ = kNever;
  ending_.reset();
  knownThrough_.fill(0);
  leavesAt_.fill(kNever);
  released_.fill(0);
  steeredBy_ = {};
  for (Snapshot& snapshot : snapshots_) snapshot.step = -1;
  stats_ = {};
}

long RollbackRound::confirmed() const {
  long least = current_;
  for (int m = 1; m <= kMostMachines; ++m) {
    if (!machines_.has(m)) continue;
    const long known = knownThrough_[slot(m)];
    // A machine that has left is known for good once its keys up to its leaving are.
    if (known >= leavesAt_[slot(m)]) continue;
    least = std::min(least, known);
  }
  return least;
}

KeyCode RollbackRound::knownKey(int machine, long step) const {
  assert(step < knownThrough(machine));
  return known_[slot(machine)][ringAt(step)];
}

KeyCode RollbackRound::keyFor(int machine, long step) const {
  const std::size_t m = slot(machine);
  if (step >= leavesAt_[m] || step >= knownThrough_[m]) return kNoKey;
  return known_[m][ringAt(step)];
}

bool RollbackRound::addKey(int machine, long step, KeyCode key) {
  if (step >= current_ + kKeysAhead) return false;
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
  if (fromStep < confirmed() || fromStep >= current_ + kKeysAhead) return false;
  const std::size_t m = slot(machine);
  if (fromStep >= leavesAt_[m]) return true;
  leavesAt_[m] = fromStep;
  if (fromStep < current_) replayFrom_ = std::min(replayFrom_, fromStep);
  return true;
}

bool RollbackRound::canAdvance() const {
  return !ending_ && current_ - confirmed() < kRollbackWindow &&
         current_ < static_cast<long>(kMostRoundSteps);
}

void RollbackRound::advance(KeyCode localKey) {
  // Every step still to be played again is, before a new one: the window is counted from there.
  correct();
  assert(canAdvance());
  if (needsLocalKey()) {
    const std::size_t m = slot(local_);
    known_[m][ringAt(current_)] = localKey;
    knownThrough_[m] = current_ + 1;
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
  const Snapshot& saved = snapshots_[static_cast<std::size_t>(from % kSnapshotCount)];
  assert(saved.step == from);
  load(saved);
  current_ = from;
  ending_.reset();
  while (current_ < until && !ending_) playNext();
  const long depth = until - from;
  ++stats_.rollbacks;
  stats_.stepsReplayed += current_ - from;
  stats_.deepestRollback = std::max(stats_.deepestRollback, depth);
  return depth;
}

bool RollbackRound::over() const {
  return ending_ && confirmed() > ending_->step && replayFrom_ > ending_->step;
}

void RollbackRound::playNext() {
  const long step = current_;
  save(snapshots_[static_cast<std::size_t>(step % kSnapshotCount)]);

  // A machine that leaves at this step hands its riders back to the pilot, before any key.
  std::uint8_t released = 0;
  for (int m = 1; m <= kMostMachines; ++m) {
    if (!machines_.has(m) || leavesAt_[slot(m)] != step) continue;
    for (int rider = 1; rider <= kRiderCount; ++rider) {
      if (steeredBy_[rider] != m) continue;
      returnToPilot(game_->round, rider);
      steeredBy_[rider] = 0;
      released = static_cast<std::uint8_t>(released | (1 << (rider - 1)));
    }
  }
  released_[ringAt(step)] = released;

  std::size_t count = 0;
  int escapedBy = 0;
  for (int m = 1; m <= kMostMachines; ++m) {
    if (!machines_.has(m)) continue;
    const KeyCode key = keyFor(m, step);
    used_[slot(m)][ringAt(step)] = key;
    if (key == kNoKey || escapedBy != 0) continue;
    stepKeys_[count++].assign(roundKeyText(key));
    if (key == kEscapeCode) {
      escapedBy = m;
    } else if (const auto rider = riderSteeredBy(key)) {
      steeredBy_[*rider] = m;
    }
  }

  const StepOutcome outcome = playStep(*game_, std::span{stepKeys_}.first(count));
  ++current_;
  if (outcome == StepOutcome::RoundOver) {
    ending_ = RoundEnding{RoundEnding::Kind::RoundOver, step, 0};
  } else if (outcome == StepOutcome::EscapePressed) {
    ending_ = RoundEnding{RoundEnding::Kind::Escape, step, escapedBy};
  }
}

void RollbackRound::save(Snapshot& snapshot) const {
  snapshot.step = current_;
  snapshot.frame = game_->display.frame;
  snapshot.round = game_->round;
  snapshot.session = game_->session;
  snapshot.generator = chance_->generator();
  snapshot.steeredBy = steeredBy_;
}

void RollbackRound::load(const Snapshot& snapshot) {
  game_->display.frame.restore(snapshot.frame);
  game_->round = snapshot.round;
  game_->session = snapshot.session;
  chance_->generator() = snapshot.generator;
  steeredBy_ = snapshot.steeredBy;
}

std::uint64_t RollbackRound::checksumAfter(long steps) const {
  if (steps == current_) return liveChecksum();
  const Snapshot& saved = snapshots_[static_cast<std::size_t>(steps % kSnapshotCount)];
  assert(saved.step == steps);
  return stateChecksum(saved.frame, saved.session, saved.round, saved.generator);
}

std::uint64_t RollbackRound::liveChecksum() const {
  return stateChecksum(game_->display.frame, game_->session, game_->round, chance_->generator());
}

std::vector<std::string> RollbackRound::keysOfStep(long step) const {
  std::vector<std::string> keys;
  for (int m = 1; m <= kMostMachines; ++m) {
    if (!machines_.has(m)) continue;
    const KeyCode key = keyFor(m, step);
    if (key == kNoKey) continue;
    keys.emplace_back(roundKeyText(key));
    if (key == kEscapeCode) break;
  }
  return keys;
}

std::vector<int> RollbackRound::ridersReleasedAt(long step) const {
  std::vector<int> riders;
  for (int rider = 1; rider <= kRiderCount; ++rider) {
    if ((released_[ringAt(step)] >> (rider - 1)) & 1) riders.push_back(rider);
  }
  return riders;
}

}  // namespace korva
