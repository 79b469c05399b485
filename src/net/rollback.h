// One round played by several machines without waiting for each other: every step is played at
// once with the keys known, a remote machine's unknown key taken as none; when its real key
// arrives for a step already played, the state saved before that step is taken back and the
// steps since are played again. The rollback knows nothing of the game's state: it only saves,
// loads and advances it, through RollbackGame.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "core/game.h"
#include "core/game_state.h"
#include "core/play_state.h"
#include "net/key_code.h"
#include "net/round_pace_bounds.h"
#include "net/step_inputs.h"
#include "net/wire.h"
#include "round/round.h"

namespace korva {

// States kept, one before each of the latest steps: more than the widest window, so every step
// a machine may have to play again still has its state.
inline constexpr int kSnapshotCount = static_cast<int>(kMostRollbackWindow) + 2;
// Keys are taken for steps at most this far past this machine's own: no honest machine is ever
// further ahead (its window and its own delay, at the most).
inline constexpr long kKeysAhead = 128;
static_assert(kMostRollbackWindow + kMostInputDelay < kKeysAhead);

// A game as the rollback plays it, the contract rollback libraries give a game: save the whole
// state, load a saved state, advance one step with given inputs. The game keeps the saved states
// itself, in places 0 .. kSnapshotCount - 1, so saving every step allocates nothing.
class RollbackGame {
 public:
  virtual ~RollbackGame() = default;
  virtual void save(int place) = 0;
  virtual void load(int place) = 0;
  virtual StepResult advance(const StepInputs& inputs) = 0;
  // The state checksum of the state saved in `place`, and of the live one.
  virtual std::uint64_t savedChecksum(int place) const = 0;
  virtual std::uint64_t liveChecksum() const = 0;
};

// The round on one machine's game, as the rollback plays it: its play state saved and loaded
// whole, a step played with each machine's key.
class RoundRollbackGame final : public RollbackGame {
 public:
  RoundRollbackGame();
  // From now on plays `game`, saving and loading its play state.
  void bind(Game& game);

  void save(int place) override;
  void load(int place) override;
  StepResult advance(const StepInputs& inputs) override;
  std::uint64_t savedChecksum(int place) const override;
  std::uint64_t liveChecksum() const override;

 private:
  Game* game_ = nullptr;
  std::vector<PlayState> saved_;
};

// How the round ended, or will end if the keys still missing change nothing.
struct RoundEnding {
  enum class Kind { RoundOver, Escape };
  Kind kind = Kind::RoundOver;
  long step = 0;    // the round's last step, or the step Escape ended
  int machine = 0;  // for Escape: the first machine, in order, whose Escape it was
};

struct RollbackStats {
  long rollbacks = 0;        // times the state was taken back
  long stepsReplayed = 0;    // steps played again
  long deepestRollback = 0;  // the most steps taken back at once
};

class RollbackRound {
 public:
  RollbackRound();

  // A round just set up on `game` (its arena drawn, its riders in place), played by `machines`,
  // this one being `localMachine`, at `pace` (its window and delay within their bounds):
  // kNoMachine on a session server, which plays as none and only
  // keeps the round's keys, as far as every machine has sent them, for the others and its log.
  void start(Game& game, MachineSet machines, int localMachine, RoundPace pace = {});
  // The same on any game that saves, loads and advances; `game` outlives the round.
  void start(RollbackGame& game, MachineSet machines, int localMachine, RoundPace pace = {});

  MachineSet machines() const { return machines_; }
  int localMachine() const { return local_; }
  const RoundPace& pace() const { return pace_; }
  // Steps played so far: the next step to play.
  long current() const { return current_; }
  // Every machine's keys are known for the steps before this one.
  long confirmed() const;
  // `machine`'s keys are known for the steps before this one.
  long knownThrough(int machine) const { return knownThrough_[slot(machine)]; }
  // A known key of `machine` at a step before knownThrough(machine).
  KeyCode knownKey(int machine, long step) const;

  // A key of a remote machine. False when the step lies beyond what any honest machine could
  // send; steps already known or not yet next in line are passed over (they come again).
  bool addKey(int machine, long step, KeyCode key);
  // `machine` is gone from step `fromStep` on: it has no keys from there, and at that step the
  // riders it steered return to the computer pilot. False when the step is one already agreed.
  bool dropMachine(int machine, long fromStep);

  // Whether the next step may be played now: the round has not ended and the window allows.
  bool canAdvance() const;
  // Whether the next step still needs this machine's key: a poll now gives the key of the step
  // the input delay's steps ahead. Not when that step has one already (it was played once,
  // before an ending that a late key then undid: that key has gone out to the others and
  // stands).
  bool needsLocalKey() const { return current_ + pace_.inputDelay >= knownThrough(local_); }
  // Plays the next step; this machine's key goes to the step the input delay's steps ahead
  // (ignored when that step has one already). The first steps of the delay have no key of its.
  void advance(KeyCode localKey);
  // Plays again from the first step whose guessed keys turned out wrong. Returns the number of
  // steps taken back (0 when every guess held).
  long correct();

  const std::optional<RoundEnding>& ending() const { return ending_; }
  // The ending holds whatever else arrives: every key up to it is known and played.
  bool over() const;

  // The live state taken back to where it stood after `steps` steps (from current() -
  // kSnapshotCount + 1 to current()), for a round the game ends inside: the steps after it were
  // never agreed.
  void takeBackTo(long steps);

  // The state checksum after `steps` steps, from the state saved then or the live one; `steps`
  // from current() - kSnapshotCount + 1 to current().
  std::uint64_t checksumAfter(long steps) const;
  // The live state's checksum.
  std::uint64_t liveChecksum() const;
  // A step's inputs as far as this machine knows them; for a step before confirmed(), as every
  // machine agreed them.
  StepInputs inputsOf(long step) const;
  // The keys a step applied, in machine order, no key left out and nothing after Escape.
  std::vector<std::string> keysOfStep(long step) const;
  // The riders a step returned to the computer pilot before its keys.
  std::vector<int> ridersReleasedAt(long step) const;

  const RollbackStats& stats() const { return stats_; }

 private:
  static constexpr long kKeyRing = 512;
  static constexpr long kNever = std::numeric_limits<long>::max();
  static std::size_t slot(int machine) { return static_cast<std::size_t>(machine - 1); }
  static std::size_t ringAt(long step) { return static_cast<std::size_t>(step % kKeyRing); }
  static int placeOf(long step) { return static_cast<int>(step % kSnapshotCount); }
  // Where the keys taken are counted from: this machine's own steps, or on one that plays as
  // none, the steps every machine has sent.
  long front() const { return local_ == kNoMachine ? confirmed() : current_; }

  // The key a machine has at a step as far as this machine knows: none where it is unknown.
  KeyCode keyFor(int machine, long step) const;
  // Saves the state before the step, then plays it; notes an ending.
  void playNext();

  RoundRollbackGame round_;  // the game played when start is handed a Game
  RollbackGame* game_ = nullptr;
  MachineSet machines_;
  int local_ = kHostMachine;
  RoundPace pace_;
  long current_ = 0;
  // The first step to play again, or kNever when every guess so far has held.
  long replayFrom_ = kNever;
  std::optional<RoundEnding> ending_;

  std::array<std::array<KeyCode, kKeyRing>, kMostMachines> known_{};
  std::array<std::array<KeyCode, kKeyRing>, kMostMachines> used_{};  // as last played
  std::array<long, kMostMachines> knownThrough_{};
  std::array<long, kMostMachines> leavesAt_{};
  std::array<RiderTable<bool>, kKeyRing> released_{};  // riders returned to the pilot
  // The step whose state each place holds (the state before it), -1 for none.
  std::array<long, kSnapshotCount> savedStep_{};
  RollbackStats stats_;
};

}  // namespace korva
