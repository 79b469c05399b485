// The rollback round: whatever steps the other machine's keys arrive late for, once they are all
// in, the state is the one the round reaches with every key known in time.
#include "net/rollback.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "net/random_keys.h"
#include "platform/fnv1a.h"
#include "round/round.h"
#include "support/rollback_machine.h"

namespace korva {
namespace {

constexpr int kOther = 2;

// One machine's game of a round played by the host (this machine) and machine 2.
struct Machine : RollbackMachine {
  Machine() : RollbackMachine(1234) {}
};

// Keys for both machines at every step: now and then a steering key, as players type.
struct Script {
  std::vector<KeyCode> local;
  std::vector<KeyCode> other;
};
Script randomScript(std::uint64_t seed, long steps) {
  RandomGenerator generator(seed);
  Script script;
  for (long step = 0; step < steps; ++step) {
    for (auto* keys : {&script.local, &script.other}) {
      KeyCode key = kNoKey;
      if (generator.nextUnit() < 0.08) {
        key = roundKeyCode(SteeringKeyTable[generator.next() % SteeringKeyTable.size()].text);
      }
      keys->push_back(key);
    }
  }
  return script;
}

// Plays the script with the other machine's key for each step arriving once this machine has
// played `lag` steps past it; returns the checksum after every step, read once all keys are in.
std::vector<std::uint64_t> play(const Script& script, long lag, RollbackStats* stats = nullptr,
                                RoundPace pace = {}) {
  Machine machine;
  RollbackRound& round = machine.rollback;
  round.start(machine.game, *MachineSet::fromBits(0b11), kHostMachine, pace);
  const long steps = static_cast<long>(script.local.size());
  std::vector<std::uint64_t> checksums;
  long arrived = 0;
  const auto arrive = [&](long upTo) {
    for (; arrived < upTo && arrived < steps; ++arrived) {
      ASSERT_TRUE(round.addKey(kOther, arrived, script.other[static_cast<std::size_t>(arrived)]));
    }
  };
  const auto takeDown = [&] {
    round.correct();
    while (static_cast<long>(checksums.size()) < round.confirmed()) {
      checksums.push_back(round.checksumAfter(static_cast<long>(checksums.size()) + 1));
    }
  };
  while (!round.over()) {
    takeDown();
    if (round.canAdvance() && round.current() < steps) {
      const long step = round.current();
      if (lag == 0) arrive(step + 1);
      round.advance(script.local[static_cast<std::size_t>(step)]);
      arrive(round.current() - lag);
    } else {
      arrive(round.current());  // the keys still on their way
      if (round.current() >= steps && round.confirmed() == round.current()) break;
    }
  }
  takeDown();
  if (stats != nullptr) *stats = round.stats();
  return checksums;
}

TEST(RollbackRound, LateKeysEndInTheStateOfKeysKnownInTime) {
  const Script script = randomScript(99, 3000);
  const std::vector<std::uint64_t> inTime = play(script, 0);
  ASSERT_GT(inTime.size(), 50u);
  // A lag of 24 steps takes 25 back: the step the key was for and those played past it.
  for (const long lag : {1L, 2L, 7L, 24L, kLeastRollbackWindow - 1}) {
    SCOPED_TRACE(lag);
    RollbackStats stats;
    const std::vector<std::uint64_t> late = play(script, lag, &stats);
    ASSERT_EQ(late.size(), inTime.size());
    for (std::size_t step = 0; step < late.size(); ++step) {
      ASSERT_EQ(late[step], inTime[step]) << "after step " << step + 1;
    }
    // The guesses were wrong often enough for the state to be taken back, as far as the lag.
    EXPECT_GT(stats.rollbacks, 0);
    EXPECT_EQ(stats.deepestRollback, lag + 1);
  }
}

// At every window and input delay a round may be given, keys that arrive late end in the state
// of keys known in time, the rollbacks going back as far as the lag.
TEST(RollbackRound, LateKeysEndInTheStateOfKeysKnownInTimeAtEveryPace) {
  const Script script = randomScript(11, 1500);
  for (const RoundPace pace : {RoundPace{kLeastRollbackWindow, 3}, RoundPace{55, 0},
                               RoundPace{55, kMostInputDelay}, RoundPace{kMostRollbackWindow, 5}}) {
    SCOPED_TRACE(testing::Message() << "window " << pace.window << ", delay " << pace.inputDelay);
    const std::vector<std::uint64_t> inTime = play(script, 0, nullptr, pace);
    ASSERT_GT(inTime.size(), 50u);
    for (const long lag : {1L, pace.window / 2, pace.window - 1}) {
      SCOPED_TRACE(lag);
      RollbackStats stats;
      const std::vector<std::uint64_t> late = play(script, lag, &stats, pace);
      ASSERT_EQ(late, inTime);
      EXPECT_EQ(stats.deepestRollback, lag + 1);
    }
  }
}

// The window stops the machine that many steps past the agreed ones; its own key goes to the
// step the delay's steps ahead, and the others know it that much sooner.
TEST(RollbackRound, TheWindowAndTheInputDelayAreTheRoundsOwn) {
  const KeyCode key = roundKeyCode(SteeringKeyTable[5].text);
  for (const RoundPace pace :
       {RoundPace{}, RoundPace{45, 2}, RoundPace{kMostRollbackWindow, kMostInputDelay}}) {
    SCOPED_TRACE(testing::Message() << "window " << pace.window << ", delay " << pace.inputDelay);
    Machine machine;
    RollbackRound& round = machine.rollback;
    round.start(machine.game, *MachineSet::fromBits(0b11), kHostMachine, pace);
    EXPECT_EQ(round.pace(), pace);
    EXPECT_EQ(round.knownThrough(kHostMachine), pace.inputDelay);
    long played = 0;
    while (round.canAdvance()) {
      ASSERT_TRUE(round.needsLocalKey());
      round.advance(played == 0 ? key : kNoKey);
      ++played;
      EXPECT_EQ(round.knownThrough(kHostMachine), played + pace.inputDelay);
    }
    EXPECT_EQ(played, pace.window);
    // The first key polled is the key of the step the delay's steps on, no earlier one.
    for (long step = 0; step <= pace.inputDelay; ++step) {
      EXPECT_EQ(round.knownKey(kHostMachine, step), step == pace.inputDelay ? key : kNoKey);
    }
    // Keys from the other machine let it on, one step each.
    ASSERT_TRUE(round.addKey(kOther, 0, kNoKey));
    EXPECT_TRUE(round.canAdvance());
  }
}

// A pace out of its bounds is brought inside them: no window the snapshots cannot serve.
TEST(RollbackRound, APaceOutOfBoundsIsBroughtWithinThem) {
  const struct {
    RoundPace asked;
    RoundPace given;
  } cases[] = {
      {{0, -1}, {kLeastRollbackWindow, 0}},
      {{kMostRollbackWindow + 1, kMostInputDelay + 1}, {kMostRollbackWindow, kMostInputDelay}},
      {{40, 4}, {40, 4}},
  };
  for (const auto& c : cases) {
    Machine machine;
    machine.rollback.start(machine.game, *MachineSet::fromBits(0b11), kHostMachine, c.asked);
    EXPECT_EQ(machine.rollback.pace(), c.given);
  }
}

TEST(RollbackRound, StopsAtTheWindowsEdgeAndRefusesKeysNoHonestMachineSends) {
  Machine machine;
  RollbackRound& round = machine.rollback;
  for (long step = 0; step < kLeastRollbackWindow; ++step) {
    ASSERT_TRUE(round.canAdvance());
    round.advance(kNoKey);
  }
  // The other machine has sent nothing: this one may not guess further.
  EXPECT_FALSE(round.canAdvance());
  EXPECT_EQ(round.confirmed(), 0);
  EXPECT_FALSE(round.addKey(kOther, round.current() + kKeysAhead, kNoKey));
  EXPECT_TRUE(round.addKey(kOther, 0, kNoKey));
  EXPECT_EQ(round.confirmed(), 1);
  EXPECT_TRUE(round.canAdvance());
  // A step already agreed cannot be one a machine left from.
  EXPECT_FALSE(round.dropMachine(kOther, 0));
  EXPECT_TRUE(round.dropMachine(kOther, 1));
  // Gone, the other machine holds nothing up.
  EXPECT_EQ(round.confirmed(), round.current());
}

TEST(RollbackRound, AnEscapeThatArrivesLateEndsTheRoundAtItsStep) {
  Machine machine;
  RollbackRound& round = machine.rollback;
  for (long step = 0; step < 10; ++step) round.advance(kNoKey);
  for (long step = 0; step < 4; ++step) round.addKey(kOther, step, kNoKey);
  round.addKey(kOther, 4, kEscapeCode);
  EXPECT_EQ(round.correct(), 6);
  ASSERT_TRUE(round.ending());
  EXPECT_EQ(round.ending()->kind, RoundEnding::Kind::Escape);
  EXPECT_EQ(round.ending()->step, 4);
  EXPECT_EQ(round.ending()->machine, kOther);
  EXPECT_TRUE(round.over());
  EXPECT_EQ(round.keysOfStep(4), std::vector<std::string>{keys::kEscape});
}

// A game that is nothing but the inputs it was given, so the rollback is seen on its own: what
// it saves, loads and advances, and with what. A machine that leaves hands back the rider of its
// own number; the round is over after step `lastStep`.
class InputLog final : public RollbackGame {
 public:
  explicit InputLog(std::optional<long> lastStep = std::nullopt) : lastStep_(lastStep) {}
  void save(int place) override { saved_[static_cast<std::size_t>(place)] = played; }
  void load(int place) override {
    played = saved_[static_cast<std::size_t>(place)];
    loads.push_back(place);
  }
  StepResult advance(const StepInputs& inputs) override {
    played.push_back(inputs);
    StepResult result;
    for (int m = 1; m <= kMostMachines; ++m) result.returnedToPilot[m] = inputs.leaving.has(m);
    if (lastStep_ && static_cast<long>(played.size()) == *lastStep_ + 1) {
      result.outcome = StepOutcome::RoundOver;
    }
    return result;
  }
  std::uint64_t savedChecksum(int place) const override {
    return checksumOf(saved_[static_cast<std::size_t>(place)]);
  }
  std::uint64_t liveChecksum() const override { return checksumOf(played); }
  static std::uint64_t checksumOf(const std::vector<StepInputs>& inputs) {
    Fnv1a64 hash;
    for (const StepInputs& step : inputs) {
      for (const KeyCode key : step.keys) hash.addByte(key);
      hash.addByte(step.leaving.bits());
    }
    return hash.value();
  }

  std::vector<StepInputs> played;  // the state: every step's inputs, as played
  std::vector<int> loads;          // the places loaded, in order

 private:
  std::optional<long> lastStep_;
  std::array<std::vector<StepInputs>, kSnapshotCount> saved_;
};

StepInputs inputsOf(KeyCode host, KeyCode other) {
  StepInputs inputs;
  inputs.keys[0] = host;
  inputs.keys[1] = other;
  return inputs;
}

KeyCode keyAt(long step) {
  return static_cast<KeyCode>(1 + step % 16);
}

TEST(RollbackOnItsOwn, LoadsTheFirstWronglyGuessedStepAndAdvancesAgainWithTheKeysKnown) {
  InputLog game;
  RollbackRound round;
  round.start(game, *MachineSet::fromBits(0b11), kHostMachine);
  for (long step = 0; step < 10; ++step) round.advance(keyAt(step));
  // Steps 0..3 guessed right (no key), step 4 wrong: taken back from 4 and played again.
  for (long step = 0; step < 4; ++step) ASSERT_TRUE(round.addKey(kOther, step, kNoKey));
  EXPECT_EQ(round.correct(), 0) << "every guess so far held";
  EXPECT_TRUE(game.loads.empty());
  ASSERT_TRUE(round.addKey(kOther, 4, kEscapeCode - 1));
  ASSERT_TRUE(round.addKey(kOther, 5, kNoKey));
  EXPECT_EQ(round.correct(), 6);
  EXPECT_EQ(game.loads, std::vector<int>{4});

  std::vector<StepInputs> expected;
  for (long step = 0; step < 10; ++step) {
    expected.push_back(inputsOf(keyAt(step), step == 4 ? kEscapeCode - 1 : kNoKey));
  }
  EXPECT_EQ(game.played, expected);
  EXPECT_EQ(round.stats().rollbacks, 1);
  EXPECT_EQ(round.stats().stepsReplayed, 6);
  // The checksums are the game's, of the state saved before each step and of the live one.
  for (long steps = 1; steps <= 10; ++steps) {
    EXPECT_EQ(round.checksumAfter(steps),
              InputLog::checksumOf({expected.begin(), expected.begin() + steps}));
  }
}

TEST(RollbackOnItsOwn, AMachineLeavingIsHandedToTheGameAtItsStepAndHasNoKeysFromThere) {
  InputLog game;
  RollbackRound round;
  round.start(game, *MachineSet::fromBits(0b111), kHostMachine);
  for (long step = 0; step < 8; ++step) {
    round.advance(kNoKey);
    round.addKey(3, step, keyAt(step));
  }
  // Machine 2's keys came up to step 2; it is gone from step 3, already played with guesses.
  for (long step = 0; step < 3; ++step) round.addKey(kOther, step, keyAt(step + 3));
  ASSERT_TRUE(round.dropMachine(kOther, 3));
  round.correct();
  EXPECT_EQ(round.confirmed(), round.current());
  for (long step = 0; step < 8; ++step) {
    const StepInputs& played = game.played[static_cast<std::size_t>(step)];
    EXPECT_EQ(played.leaving.has(kOther), step == 3) << step;
    EXPECT_EQ(played.keys[1], step < 3 ? keyAt(step + 3) : kNoKey) << step;
    EXPECT_EQ(played.keys[2], keyAt(step)) << step;
    EXPECT_EQ(round.ridersReleasedAt(step),
              step == 3 ? std::vector<int>{kOther} : std::vector<int>{})
        << "as the game said, at " << step;
  }
}

TEST(RollbackOnItsOwn, TheGamesRoundOverEndsTheRoundOnceEveryKeyUpToItIsIn) {
  InputLog game(5);
  RollbackRound round;
  round.start(game, *MachineSet::fromBits(0b11), kHostMachine);
  while (round.canAdvance()) round.advance(kNoKey);
  ASSERT_TRUE(round.ending());
  EXPECT_EQ(round.ending()->kind, RoundEnding::Kind::RoundOver);
  EXPECT_EQ(round.ending()->step, 5);
  EXPECT_EQ(round.current(), 6);
  EXPECT_FALSE(round.over()) << "the other machine's keys could still undo it";
  for (long step = 0; step <= 5; ++step) round.addKey(kOther, step, kNoKey);
  EXPECT_TRUE(round.over());
}

}  // namespace
}  // namespace korva
