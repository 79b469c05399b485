// The round's step loop and keyboard: steering keys, takeover, Escape, the end test and pacing.
#include "round/round.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/headless_game.h"
#include "round/settlement.h"
#include "support/round_fixtures.h"

namespace korva {
namespace {

using namespace round_test;
using namespace std::string_literals;

bool sameRider(const Rider& a, const Rider& b) {
  return a.x == b.x && a.y == b.y && a.heading == b.heading && a.fadeCount == b.fadeCount &&
         a.computerSteered == b.computerSteered;
}

bool sameRiders(const RoundState& a, const RoundState& b) {
  for (int p = 1; p <= kRiderCount; ++p) {
    if (!sameRider(a.riders[p], b.riders[p])) return false;
  }
  return a.eliminatedCount == b.eliminatedCount;
}

// A round set up on a screen that is passable wherever the arena does not draw, so the start
// corners are open whatever else is there.
void startRound(HeadlessGame& h) {
  preparePassableScreen(h.display);
  setUpRound(h.game);
}

TEST(SetUpRound, PlacesTheRidersInTheirCornersUnderThePilot) {
  struct Start {
    int x, y;
    Heading heading;
  };
  const Start starts[] = {{10, 10, 3}, {310, 10, 2}, {310, 310, 1}, {10, 310, 4}};
  HeadlessGame h;
  h.display.setMode(DisplayMode::Graphics640x480);
  applyColourTable(h.display);
  // What the last round left behind.
  for (int p = 1; p <= kRiderCount; ++p) placeRider(h.game, p, 77, 88, 1, false);
  h.game.round.riders[2].fadeCount = 30;
  h.game.round.eliminatedCount = 3;
  h.game.session.score[1] = 1234;
  const auto palette = h.display.palette();

  setUpRound(h.game);

  EXPECT_EQ(h.display.palette(), palette) << "the colour table stays in force";
  EXPECT_EQ(h.game.round.eliminatedCount, 0);
  EXPECT_EQ(h.game.session.score[1], 1234) << "scores run for the whole session";
  for (int p = 1; p <= kRiderCount; ++p) {
    const Start& s = starts[p - 1];
    const Rider& r = h.game.round.riders[p];
    EXPECT_TRUE(sameRider(r, Rider{s.x, s.y, s.heading, 0, true})) << "rider " << p;
  }
}

TEST(ApplyKey, EachSteeringKeySetsItsRiderAndHeadingAndClaimsIt) {
  struct KeyCase {
    std::string key;
    int rider;
    Heading heading;
  };
  const KeyCase cases[] = {
      {"w", 1, 1},       {"d", 1, 2},          {"s", 1, 3},         {"a", 1, 4},
      {"i", 2, 1},       {"l", 2, 2},          {"k", 2, 3},         {"j", 2, 4},
      {keys::kUp, 3, 1}, {keys::kRight, 3, 2}, {keys::kDown, 3, 3}, {keys::kLeft, 3, 4},
      {"8", 4, 1},       {"6", 4, 2},          {"5", 4, 3},         {"4", 4, 4},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "key for rider " << c.rider << " heading " << c.heading);
    HeadlessGame h;
    for (int p = 1; p <= kRiderCount; ++p) placeRider(h.game, p, 100, 100, c.heading % 4 + 1, true);
    RoundState expected = h.game.round;
    expected.riders[c.rider].heading = c.heading;
    expected.riders[c.rider].computerSteered = false;

    applyKey(h.game, c.key);

    EXPECT_TRUE(sameRiders(h.game.round, expected));
  }
}

TEST(ApplyKey, MatchesWholeTextsOnlyAndCaseSensitively) {
  // clang-format off
  const std::string others[] = {
      "W", "A", "S", "D", "I", "L", "K", "J",      // capitals of steering keys
      "H", "M", "P",                               // arrow letters without their code 0
      ""s, "\0"s, "\0h"s, "\0HH"s, "w\0"s, "ww", " w",  // near misses in length or case
      "\r", "\t", "\0G"s, "\0I"s, "\0O"s, "\0Q"s, "\0S"s, "\0" "8"s, "x",
      "\x1b\x1b", "\xe0H",
  };
  // clang-format on

  for (const std::string& key : others) {
    SCOPED_TRACE(testing::Message() << "key of " << key.size() << " bytes");
    HeadlessGame h;
    for (int p = 1; p <= kRiderCount; ++p) placeRider(h.game, p, 100, 100, kHeadingUp, true);
    const RoundState before = h.game.round;

    const RunEnd end = h.run([&](Game& g) { applyKey(g, key); });

    EXPECT_FALSE(end.exitStatus.has_value());
    EXPECT_TRUE(sameRiders(h.game.round, before));
  }
}

struct TakeoverCase {
  const char* what;
  std::string key;
  long beforePoll;
  int steps;
  int rider;
  Heading heading;
  bool eliminated;
  int x, y;
};

TEST(Takeover, KeysClaimTheirRiderFromTheStepTheyArePolledIn) {
  const TakeoverCase cases[] = {
      {"the heading it has still claims", "s", 0, 5, 1, 3, false, 10, 15},
      {"the heading it has, an arrow", keys::kUp, 0, 4, 3, 1, false, 310, 306},
      {"reversal on the first step turns back", "w", 0, 3, 1, 1, false, 10, 7},
      {"reversal on the second step turns back", "w", 1, 3, 1, 1, false, 10, 9},
      {"reversal on the third step meets the own trail", "w", 2, 3, 1, 1, true, 10, 11},
      {"green on its own trail", "j", 2, 3, 2, 4, true, 309, 10},
      {"red on its own trail", keys::kDown, 2, 3, 3, 3, true, 310, 309},
      {"yellow on its own trail", "6", 2, 3, 4, 2, true, 11, 310},
  };
  for (const TakeoverCase& c : cases) {
    SCOPED_TRACE(c.what);
    HeadlessGame h;
    startRound(h);
    h.keyboard.press(c.key, c.beforePoll);
    // Every pilot draw 0: no random turns, and the way ahead is open for all of them.
    for (int i = 0; i < 4 * c.steps; ++i) h.chance.script(0.0);

    for (int step = 0; step < c.steps; ++step) EXPECT_FALSE(playStep(h.game));

    const Rider& r = h.game.round.riders[c.rider];
    EXPECT_FALSE(r.computerSteered);
    EXPECT_EQ(r.heading, c.heading);
    EXPECT_EQ(r.x, c.x);
    EXPECT_EQ(r.y, c.y);
    EXPECT_EQ(r.fadeCount, c.eliminated ? 1 : 0);
    EXPECT_EQ(h.game.session.deathTally.at(c.rider, c.rider), c.eliminated ? 1 : 0);
    // One draw a step for each unclaimed rider, none for the claimed one after its key.
    EXPECT_EQ(h.chance.draws(), 4 * c.beforePoll + 3 * (c.steps - c.beforePoll));
  }
}

TEST(Takeover, AKeyForAnEliminatedRiderChangesNothingVisible) {
  HeadlessGame pressed(std::filesystem::path{}, 7);
  HeadlessGame untouched(std::filesystem::path{}, 7);
  for (HeadlessGame* h : {&pressed, &untouched}) {
    startRound(*h);
    markEliminated(h->game, 2, 3);
    h->display.setPaletteEntry(2, colourValue({63, 63, 63}));
  }
  pressed.keyboard.press("i", 1);

  for (int step = 0; step < 5; ++step) {
    playStep(pressed.game);
    playStep(untouched.game);
  }

  EXPECT_TRUE(std::equal(pressed.display.pixels().begin(), pressed.display.pixels().end(),
                         untouched.display.pixels().begin()));
  EXPECT_EQ(pressed.display.palette(), untouched.display.palette());
  EXPECT_EQ(pressed.game.session.score, untouched.game.session.score);
  for (const int p : {1, 3, 4}) {
    EXPECT_TRUE(sameRider(pressed.game.round.riders[p], untouched.game.round.riders[p]));
  }
  const Rider& green = pressed.game.round.riders[2];
  EXPECT_EQ(green.heading, kHeadingUp);
  EXPECT_FALSE(green.computerSteered);
  EXPECT_EQ(green.fadeCount, untouched.game.round.riders[2].fadeCount);
}

TEST(Takeover, KeysTypedTogetherAreAppliedOnSuccessiveStepsInOrder) {
  HeadlessGame h;
  startRound(h);
  for (int i = 0; i < 16; ++i) h.chance.script(0.0);
  h.keyboard.typeNow("a");  // blue to heading 4
  h.keyboard.typeNow("j");  // green to heading 4
  h.keyboard.typeNow("s");  // blue back to heading 3

  const Rider& blue = h.game.round.riders[1];
  const Rider& green = h.game.round.riders[2];
  playStep(h.game);
  EXPECT_EQ(blue.heading, kHeadingLeft);
  EXPECT_EQ(blue.x, 11);
  EXPECT_TRUE(green.computerSteered);
  playStep(h.game);
  EXPECT_FALSE(green.computerSteered);
  EXPECT_EQ(green.heading, kHeadingLeft);
  EXPECT_EQ(blue.heading, kHeadingLeft);
  playStep(h.game);
  EXPECT_EQ(blue.heading, kHeadingDown);
  EXPECT_EQ(blue.x, 12);
  EXPECT_EQ(blue.y, 11);
}

TEST(PlayRound, EscapeEndsTheProgramBeforeAnyRiderMovesInItsStep) {
  for (const long beforePoll : {0L, 3L}) {
    SCOPED_TRACE(testing::Message() << "Escape before poll " << beforePoll);
    HeadlessGame h;
    preparePassableScreen(h.display);
    h.game.session.roundWinner = 2;
    h.keyboard.press(keys::kEscape, beforePoll);

    const RunEnd end = h.run([](Game& g) { playRound(g); });

    ASSERT_TRUE(end.exitStatus.has_value());
    EXPECT_EQ(*end.exitStatus, 0);
    EXPECT_EQ(h.keyboard.polls(), beforePoll + 1);
    for (int p = 1; p <= kRiderCount; ++p) EXPECT_EQ(h.game.session.score[p], beforePoll);
    EXPECT_EQ(h.game.session.roundWinner, 2) << "the round is not settled";
  }
}

TEST(PlayStep, TheEndTestComesOnlyAfterRiderFour) {
  struct EndCase {
    const char* what;
    std::vector<int> outBefore;  // eliminated in earlier steps
    std::vector<int> blocked;    // run into a solid pixel in this step
    bool over;
    int eliminatedCount;
    int winner;
  };
  const EndCase cases[] = {
      {"two to four in one step is a draw", {1, 2}, {3, 4}, true, 4, kNoRider},
      {"three reached at rider 3, rider 4 still moves", {1}, {2, 3}, true, 3, 4},
      {"three reached at rider 4", {1, 2}, {4}, true, 3, 3},
      {"two out goes on", {1}, {3}, false, 2, kNoRider},
  };
  for (const EndCase& c : cases) {
    SCOPED_TRACE(c.what);
    HeadlessGame h;
    preparePassableScreen(h.display);
    for (int p = 1; p <= kRiderCount; ++p) placeRider(h.game, p, 60 * p, 100, kHeadingLeft);
    for (const int p : c.outBefore) markEliminated(h.game, p, 4);
    for (const int p : c.blocked) setGridPixel(h.display, 60 * p + 1, 100, 5);
    const RiderTable<std::int32_t> scores = h.game.session.score;

    EXPECT_EQ(playStep(h.game), c.over);

    EXPECT_EQ(h.game.round.eliminatedCount, c.eliminatedCount);
    for (int p = 1; p <= kRiderCount; ++p) {
      SCOPED_TRACE(testing::Message() << "rider " << p);
      const auto among = [p](const std::vector<int>& riders) {
        return std::find(riders.begin(), riders.end(), p) != riders.end();
      };
      const bool wasOut = among(c.outBefore);
      // Out riders fade instead of moving; everyone else moved and scored, rider 4 included.
      EXPECT_EQ(h.game.round.riders[p].fadeCount, wasOut ? 5 : among(c.blocked) ? 1 : 0);
      EXPECT_EQ(h.game.session.score[p], scores[p] + (wasOut ? 0 : 1));
    }
    if (!c.over) continue;
    settleRound(h.game);
    EXPECT_EQ(h.game.session.roundWinner, c.winner);
  }
}

TEST(PlayRound, StepsArePacedAtTheStepRateAndTheBonusAtTenMillisecondsAnIncrement) {
  HeadlessGame h(std::filesystem::path{}, 3);
  preparePassableScreen(h.display);
  const Instant start = h.clock.now();

  const RunEnd end = h.run([](Game& g) { playRound(g); });

  EXPECT_FALSE(end.exitStatus.has_value());
  ASSERT_GE(h.game.round.eliminatedCount, 3);
  const long steps = h.keyboard.polls();
  const auto bonus = std::chrono::milliseconds{h.game.session.roundWinner == kNoRider ? 0 : 1000};
  EXPECT_EQ(h.clock.now() - start, std::chrono::milliseconds{10} * steps + bonus);
}

}  // namespace
}  // namespace korva
