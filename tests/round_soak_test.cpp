// Many whole rounds on the real arena, flown by the pilot alone and then with a stream of
// random keys, checking the round's invariants after every step.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/colour_table.h"
#include "round/round.h"
#include "round/settlement.h"
#include "support/headless_game.h"
#include "support/round_fixtures.h"

namespace korva {
namespace {

using namespace std::string_literals;
using round_test::stepWithPoll;

// While three riders are in play at least two move, and each move either makes a passable
// interior point solid or ends a rider: no round can outlast this.
constexpr long kStepBound = 318L * 318L / 2 + kRiderCount;

// Every steering key, their capitals, one-character arrow letters, other extended keys and
// ordinary keys; never Escape.
const std::vector<std::string>& keyPool() {
  static const std::vector<std::string> pool = [] {
    std::vector<std::string> keys;
    for (const SteeringKey& entry : SteeringKeyTable) keys.emplace_back(entry.text);
    for (const char* k : {"W", "A", "S", "D", "I", "J", "K", "L", "H", "M", "P", "\r", "\t", "\b",
                          " ", "x", "0", "9"}) {
      keys.emplace_back(k);
    }
    for (const char scan : {'G', 'I', 'O', 'Q', 'R', 'S', 'h', ';', 'D'}) {
      keys.push_back(std::string{'\0', scan});
    }
    keys.push_back("\0"s);
    return keys;
  }();
  return pool;
}

struct RoundOutcome {
  long steps = 0;
};

// Plays one round step by step and checks what must hold at every step boundary.
RoundOutcome soakRound(std::uint64_t seed, bool withKeys) {
  HeadlessGame h(std::filesystem::path{}, seed);
  h.display.setMode(DisplayMode::Graphics640x480);
  applyColourTable(h.display.frame);
  setUpRound(h.game);
  std::mt19937_64 typist(seed * 7919 + 1);
  const RoundState& round = h.game.play.round;
  const GameSession& session = h.game.play.session;

  RoundOutcome outcome;
  bool over = false;
  while (!over) {
    if (withKeys) {
      // Now and then a key, sometimes several players at once.
      const auto roll = typist() % 16;
      const int count = roll < 3 ? 1 : roll == 3 ? 4 : 0;
      for (int i = 0; i < count; ++i) h.keyboard.typeNow(keyPool()[typist() % keyPool().size()]);
    }
    const StepOutcome stepped = stepWithPoll(h);
    EXPECT_NE(stepped, StepOutcome::EscapePressed);
    over = stepped == StepOutcome::RoundOver;
    ++outcome.steps;

    int out = 0;
    int tallied = 0;
    for (int p = 1; p <= kRiderCount; ++p) {
      const Rider& r = round.riders[p];
      for (int c = 1; c <= kDeathColourCount; ++c) tallied += session.deathTally.at(p, c);
      EXPECT_GE(r.fadeCount, 0);
      EXPECT_LE(r.fadeCount, 30);
      if (r.fadeCount != 0) {
        ++out;
        continue;
      }
      EXPECT_TRUE(r.x >= 1 && r.x <= 318 && r.y >= 1 && r.y <= 318)
          << "rider " << p << " at (" << r.x << ", " << r.y << ") step " << outcome.steps;
      EXPECT_EQ(session.score[p], outcome.steps) << "a point for every move";
    }
    EXPECT_EQ(round.eliminatedCount, out) << "step " << outcome.steps;
    // Inside the arena every elimination meets a colour that has a column.
    EXPECT_EQ(tallied, out) << "step " << outcome.steps;
    EXPECT_EQ(over, out >= 3);
    if (testing::Test::HasFailure() || outcome.steps > kStepBound) break;
  }
  EXPECT_TRUE(over) << "seed " << seed << " still running after " << outcome.steps << " steps";
  if (!over) return outcome;

  int survivor = kNoRider;
  for (int p = 1; p <= kRiderCount; ++p) {
    if (round.riders[p].fadeCount == 0) survivor = p;
  }
  const std::int32_t before = survivor == kNoRider ? 0 : session.score[survivor];
  settleRoundWithBonus(h.game);
  EXPECT_EQ(session.roundWinner, survivor);
  if (survivor != kNoRider) {
    EXPECT_EQ(session.score[survivor], before + 500);
  }
  return outcome;
}

TEST(RoundSoak, PilotOnlyRoundsKeepTheInvariantsAndEnd) {
  long totalSteps = 0;
  constexpr int kRounds = 200;
  for (int seed = 1; seed <= kRounds; ++seed) {
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    totalSteps += soakRound(static_cast<std::uint64_t>(seed), false).steps;
    if (HasFailure()) return;
  }
  // A pilot that did not evade would lose every rider at the first wall, some 300 steps in.
  EXPECT_GT(totalSteps / kRounds, 600);
}

TEST(RoundSoak, RandomKeyStreamsNeverBreakARound) {
  for (int seed = 1; seed <= 200; ++seed) {
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    soakRound(static_cast<std::uint64_t>(1000 + seed), true);
    if (HasFailure()) return;
  }
}

}  // namespace
}  // namespace korva
