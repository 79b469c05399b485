// The sync test: a session of three machines, with riders handed back to the pilot when two of
// the machines leave, played straight and again with a rollback every N steps for every N the
// rollback may go back; the checksums must agree after every step. And the same rollbacks find
// each part of the state a load leaves out.
#include "net/sync_test.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "round/round.h"
#include "round/settlement.h"
#include "support/rollback_machine.h"
#include "support/round_fixtures.h"

namespace korva {
namespace {

constexpr long kSessionSteps = 600;
constexpr long kThirdLeaves = 170;
constexpr long kSecondLeaves = 430;

// The round as the rollback plays it, with a round that ends settled and the next one set up in
// the same step, so the rolled-back steps run across settlements as a session's do.
class RoundsOfASession final : public RollbackGame {
 public:
  explicit RoundsOfASession(RollbackMachine& machine) : machine_(machine) {
    machine.game.digits = decodeDigitGlyphs(round_test::distinctGlyphs());
    round_.bind(machine.game);
  }
  void save(int place) override { round_.save(place); }
  void load(int place) override { round_.load(place); }
  std::uint64_t savedChecksum(int place) const override { return round_.savedChecksum(place); }
  std::uint64_t liveChecksum() const override { return round_.liveChecksum(); }
  StepResult advance(const StepInputs& inputs) override {
    const StepResult result = round_.advance(inputs);
    if (result.returnedToPilot != RiderTable<bool>{}) ++handOvers;
    if (result.outcome == StepOutcome::RoundOver) {
      settleRoundWithBonus(machine_.game);
      setUpRound(machine_.game);
      ++roundsEnded;
    }
    return result;
  }

  // Counted as played, whatever is taken back: for the straight play only.
  int roundsEnded = 0;
  int handOvers = 0;  // steps that handed riders back to the pilot

 private:
  RollbackMachine& machine_;
  RoundRollbackGame round_;
};

// Machine 1 steers rider 1, machine 2 riders 2 and 3, machine 3 rider 4, now and then one
// another's; machine 3 leaves at kThirdLeaves and machine 2 at kSecondLeaves.
std::vector<StepInputs> sessionInputs() {
  RandomGenerator generator(2024);
  const auto keyFor = [&](int rider) {
    const std::size_t heading = generator.next() % 4;
    return roundKeyCode(SteeringKeyTable[static_cast<std::size_t>(rider - 1) * 4 + heading].text);
  };
  std::vector<StepInputs> inputs(kSessionSteps);
  for (long step = 0; step < kSessionSteps; ++step) {
    StepInputs& in = inputs[static_cast<std::size_t>(step)];
    if (step == kThirdLeaves) in.leaving.add(3);
    if (step == kSecondLeaves) in.leaving.add(2);
    for (int m = 1; m <= 3; ++m) {
      if ((m == 3 && step >= kThirdLeaves) || (m == 2 && step >= kSecondLeaves)) continue;
      if (generator.nextUnit() >= 0.06) continue;
      const int own = m == 1 ? 1 : m == 2 ? 2 + static_cast<int>(generator.next() % 2) : 4;
      const int rider =
          generator.nextUnit() < 0.2 ? 1 + static_cast<int>(generator.next() % 4) : own;
      in.keys[static_cast<std::size_t>(m - 1)] = keyFor(rider);
    }
  }
  return inputs;
}

class SyncTest : public ::testing::TestWithParam<long> {};

TEST_P(SyncTest, RollingBackEveryNStepsKeepsEveryChecksum) {
  const std::vector<StepInputs> inputs = sessionInputs();
  const InputsOfStep inputsOf = [&](long step) { return inputs[static_cast<std::size_t>(step)]; };

  RollbackMachine straightMachine(31);
  RoundsOfASession straightGame(straightMachine);
  const std::vector<std::uint64_t> straight = playStraight(straightGame, inputsOf, kSessionSteps);
  // The session is worth the test: it crosses settlements and hands riders back to the pilot.
  ASSERT_GE(straightGame.roundsEnded, 3);
  ASSERT_EQ(straightGame.handOvers, 2) << "each machine that leaves hands back a rider";

  RollbackMachine machine(31);
  RoundsOfASession game(machine);
  const std::optional<SyncBreak> parted = playRollingBack(game, inputsOf, straight, GetParam());
  if (parted) {
    ADD_FAILURE() << "after step " << parted->step << " the checksum is " << std::hex
                  << parted->rolledBack << ", played straight " << parted->straight;
  }
}

INSTANTIATE_TEST_SUITE_P(Distances, SyncTest, ::testing::Range(1L, kMostRollbackWindow + 1),
                         [](const auto& distance) {
                           return "Every" + std::to_string(distance.param) + "Steps";
                         });

// A load that leaves one part of the state as it was before the load: the rollback the sync
// test mode plays on a session must find each, at its first rollback that part changed across.
enum class LeftOut { Nothing, TheGenerator, ARidersPlace, TheScores, ThePicture, TheReadouts };
struct PlantedFault {
  const char* name;
  LeftOut part;
};
void PrintTo(const PlantedFault& fault, std::ostream* out) {
  *out << fault.name;
}

class LoadsInPart final : public RollbackGame {
 public:
  LoadsInPart(RollbackMachine& machine, LeftOut part)
      : machine_(machine), game_(machine), part_(part) {}
  void save(int place) override { game_.save(place); }
  void load(int place) override {
    PlayState& play = machine_.game.play;
    PlayState before;
    play.capture(before);
    game_.load(place);
    switch (part_) {
      case LeftOut::Nothing:
        break;
      case LeftOut::TheGenerator:
        play.generator = before.generator;
        break;
      case LeftOut::ARidersPlace:
        play.round.riders[2].x = before.round.riders[2].x;
        break;
      case LeftOut::TheScores:
        play.session.score = before.session.score;
        break;
      case LeftOut::ThePicture:
        play.display.frame.restore(before.display.frame);
        break;
      case LeftOut::TheReadouts:
        play.round.readoutsShown = before.round.readoutsShown;
        break;
    }
  }
  std::uint64_t savedChecksum(int place) const override { return game_.savedChecksum(place); }
  std::uint64_t liveChecksum() const override { return game_.liveChecksum(); }
  StepResult advance(const StepInputs& inputs) override { return game_.advance(inputs); }

 private:
  RollbackMachine& machine_;
  RoundsOfASession game_;
  LeftOut part_;
};

class PlantedFaults : public ::testing::TestWithParam<PlantedFault> {};

TEST_P(PlantedFaults, AreFoundByRollingBackEveryFewSteps) {
  const std::vector<StepInputs> inputs = sessionInputs();
  RollbackMachine machine(31);
  LoadsInPart game(machine, GetParam().part);
  RollingBack rolling(game, 8);
  for (const StepInputs& step : inputs) {
    rolling.play(step);
    if (rolling.parted()) break;
  }
  rolling.finish();
  if (GetParam().part == LeftOut::Nothing) {
    EXPECT_EQ(rolling.parted(), std::nullopt);
    EXPECT_EQ(rolling.rollbacks(), (kSessionSteps + 7) / 8);
  } else {
    ASSERT_TRUE(rolling.parted().has_value());
    EXPECT_NE(rolling.parted()->straight, rolling.parted()->rolledBack);
    EXPECT_EQ(rolling.parted()->straight,
              rolling.checksums()[static_cast<std::size_t>(rolling.parted()->step)]);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Loads, PlantedFaults,
    ::testing::Values(PlantedFault{"Whole", LeftOut::Nothing},
                      PlantedFault{"WithoutTheGenerator", LeftOut::TheGenerator},
                      PlantedFault{"WithoutARidersPlace", LeftOut::ARidersPlace},
                      PlantedFault{"WithoutTheScores", LeftOut::TheScores},
                      PlantedFault{"WithoutThePicture", LeftOut::ThePicture},
                      PlantedFault{"WithoutTheReadoutsShown", LeftOut::TheReadouts}),
    [](const auto& fault) { return std::string(fault.param.name); });

}  // namespace
}  // namespace korva
