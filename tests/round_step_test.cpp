// The round's step loop and keyboard: steering keys, takeover, Escape, the end test and pacing.
#include "round/round.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "round/settlement.h"
#include "support/headless_game.h"
#include "support/round_fixtures.h"

namespace korva {
namespace {

using namespace round_test;
using namespace std::string_literals;

// Drives the step loop with scripted keys, chance draws and a test clock, and checks what a step
// does to the riders, the scores and the end of the round. stepWithPoll() runs one step, in which
// one key is polled and applied before the riders move, and the end test follows rider 4;
// playRound() runs a whole round. Tests that step by hand first need a prepared screen and riders
// placed by setUpRound() or placeRider(). Riders are numbered from 1 and compared by position,
// heading, fade count and who steers.
bool sameRider(const Rider& a, const Rider& b) {
  return a.x == b.x && a.y == b.y && a.heading == b.heading && a.fadeCount == b.fadeCount &&
         a.computerSteered == b.computerSteered;
}

// Riders start at index 1, so slot 0 is left out. Of the round's own fields only the eliminated
// count is compared.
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
  const Start starts[] = {{10, 10, kD}, {310, 10, kR}, {310, 310, kU}, {10, 310, kL}};
  HeadlessGame h;
  h.display.setMode(DisplayMode::Graphics640x480);
  applyColourTable(h.display.frame);
  // What the last round left behind.
  for (int p = 1; p <= kRiderCount; ++p) placeRider(h.game, p, 77, 88, kU, false);
  h.game.play.round.riders[2].fadeCount = 30;
  h.game.play.round.eliminatedCount = 3;
  h.game.play.session.score[1] = 1234;
  const auto palette = h.display.frame.palette();

  setUpRound(h.game);

  EXPECT_EQ(h.display.frame.palette(), palette) << "the colour table stays in force";
  EXPECT_EQ(h.game.play.round.eliminatedCount, 0);
  EXPECT_EQ(h.game.play.session.score[1], 1234) << "scores run for the whole session";
  for (int p = 1; p <= kRiderCount; ++p) {
    const Start& s = starts[p - 1];
    const Rider& r = h.game.play.round.riders[p];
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
      {"w", 1, kU},       {"d", 1, kR},          {"s", 1, kD},         {"a", 1, kL},
      {"i", 2, kU},       {"l", 2, kR},          {"k", 2, kD},         {"j", 2, kL},
      {keys::kUp, 3, kU}, {keys::kRight, 3, kR}, {keys::kDown, 3, kD}, {keys::kLeft, 3, kL},
      {"8", 4, kU},       {"6", 4, kR},          {"5", 4, kD},         {"4", 4, kL},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "key for rider " << c.rider << " heading " << headingNumber(c.heading));
    HeadlessGame h;
    for (int p = 1; p <= kRiderCount; ++p)
      placeRider(h.game, p, 100, 100, turnClockwise(c.heading), true);
    RoundState expected = h.game.play.round;
    expected.riders[c.rider].heading = c.heading;
    expected.riders[c.rider].computerSteered = false;

    EXPECT_EQ(applyKey(h.game.play.round, c.key), KeyEffect::Steered);

    EXPECT_TRUE(sameRiders(h.game.play.round, expected));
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
    for (int p = 1; p <= kRiderCount; ++p) placeRider(h.game, p, 100, 100, Heading::Up, true);
    const RoundState before = h.game.play.round;

    EXPECT_EQ(applyKey(h.game.play.round, key), KeyEffect::None);
    EXPECT_TRUE(sameRiders(h.game.play.round, before));
  }
}

struct TakeoverCase {
  const char* what;
  std::string key;
  // Polls made before the key is there: 0 puts it in the first step, 2 in the third.
  long beforePoll;
  int steps;
  int rider;
  Heading heading;
  bool eliminated;
  int x, y;
};

TEST(Takeover, KeysClaimTheirRiderFromTheStepTheyArePolledIn) {
  const TakeoverCase cases[] = {
      {"the heading it has still claims", "s", 0, 5, 1, kD, false, 10, 15},
      {"the heading it has, an arrow", keys::kUp, 0, 4, 3, kU, false, 310, 306},
      {"reversal on the first step turns back", "w", 0, 3, 1, kU, false, 10, 7},
      {"reversal on the second step turns back", "w", 1, 3, 1, kU, false, 10, 9},
      {"reversal on the third step meets the own trail", "w", 2, 3, 1, kU, true, 10, 11},
      {"green on its own trail", "j", 2, 3, 2, kL, true, 309, 10},
      {"red on its own trail", keys::kDown, 2, 3, 3, kD, true, 310, 309},
      {"yellow on its own trail", "6", 2, 3, 4, kR, true, 11, 310},
  };
  for (const TakeoverCase& c : cases) {
    SCOPED_TRACE(c.what);
    HeadlessGame h;
    startRound(h);
    h.keyboard.press(c.key, c.beforePoll);
    // Every pilot draw 0: no random turns, and the way ahead is open for all of them.
    for (int i = 0; i < 4 * c.steps; ++i) h.chance.script(0.0);

    for (int step = 0; step < c.steps; ++step) {
      EXPECT_EQ(stepWithPoll(h), StepOutcome::RoundGoesOn);
    }

    const Rider& r = h.game.play.round.riders[c.rider];
    EXPECT_FALSE(r.computerSteered);
    EXPECT_EQ(r.heading, c.heading);
    EXPECT_EQ(r.x, c.x);
    EXPECT_EQ(r.y, c.y);
    EXPECT_EQ(r.fadeCount, c.eliminated ? 1 : 0);
    EXPECT_EQ(h.game.play.session.deathTally.at(c.rider, c.rider), c.eliminated ? 1 : 0);
    // One draw a step for each unclaimed rider, none for the claimed one after its key.
    EXPECT_EQ(h.chance.draws(), 4 * c.beforePoll + 3 * (c.steps - c.beforePoll));
  }
}

// The arrows with Shift have texts of their own for a replay's viewer; a round takes them, as
// typed, for the arrows themselves, so a player holding Shift still steers red, and the
// recording keeps the plain arrow.
TEST(KeyboardStepKeys, TakeTheShiftedArrowsAsTheArrowsThemselves) {
  struct Typed {
    std::string typed;
    std::string key;
    Heading heading;
  };
  for (const Typed& c :
       {Typed{keys::kShiftLeft, keys::kLeft, kL}, Typed{keys::kShiftRight, keys::kRight, kR},
        Typed{keys::kLeft, keys::kLeft, kL}, Typed{keys::kRight, keys::kRight, kR}}) {
    HeadlessGame h;
    startRound(h);
    h.keyboard.press(c.typed, 0);
    KeyboardStepKeys keys(h.keyboard);
    const std::vector<std::string> polled = keys.keysForStep(0);
    ASSERT_EQ(polled, std::vector<std::string>{c.key});
    EXPECT_TRUE(isRoundKey(polled[0]));
    for (int i = 0; i < 4; ++i) h.chance.script(0.0);
    playStep(h.game, std::span<const std::string>{polled});
    EXPECT_FALSE(h.game.play.round.riders[3].computerSteered);
    EXPECT_EQ(h.game.play.round.riders[3].heading, c.heading);
  }
  // Nothing else changes on the way.
  for (const std::string& other : {std::string{"w"}, std::string{keys::kUp}, std::string{"s"}}) {
    EXPECT_EQ(roundKeyFor(other), other);
  }
}

TEST(Takeover, AKeyForAnEliminatedRiderChangesNothingVisible) {
  HeadlessGame pressed(std::filesystem::path{}, 7);
  HeadlessGame untouched(std::filesystem::path{}, 7);
  for (HeadlessGame* h : {&pressed, &untouched}) {
    startRound(*h);
    markEliminated(h->game, 2, 3);
    h->display.frame.setPaletteEntry(2, colourValue({63, 63, 63}));
  }
  pressed.keyboard.press("i", 1);

  for (int step = 0; step < 5; ++step) {
    stepWithPoll(pressed);
    stepWithPoll(untouched);
  }

  EXPECT_TRUE(std::equal(pressed.display.frame.pixels().begin(),
                         pressed.display.frame.pixels().end(),
                         untouched.display.frame.pixels().begin()));
  EXPECT_EQ(pressed.display.frame.palette(), untouched.display.frame.palette());
  EXPECT_EQ(pressed.game.play.session.score, untouched.game.play.session.score);
  for (const int p : {1, 3, 4}) {
    EXPECT_TRUE(sameRider(pressed.game.play.round.riders[p], untouched.game.play.round.riders[p]));
  }
  const Rider& green = pressed.game.play.round.riders[2];
  EXPECT_EQ(green.heading, Heading::Up);
  EXPECT_FALSE(green.computerSteered);
  EXPECT_EQ(green.fadeCount, untouched.game.play.round.riders[2].fadeCount);
}

TEST(Takeover, KeysTypedTogetherAreAppliedOnSuccessiveStepsInOrder) {
  HeadlessGame h;
  startRound(h);
  for (int i = 0; i < 16; ++i) h.chance.script(0.0);
  h.keyboard.typeNow("a");  // blue to heading 4
  h.keyboard.typeNow("j");  // green to heading 4
  h.keyboard.typeNow("s");  // blue back to heading 3

  const Rider& blue = h.game.play.round.riders[1];
  const Rider& green = h.game.play.round.riders[2];
  stepWithPoll(h);
  EXPECT_EQ(blue.heading, Heading::Left);
  EXPECT_EQ(blue.x, 11);
  EXPECT_TRUE(green.computerSteered);
  stepWithPoll(h);
  EXPECT_FALSE(green.computerSteered);
  EXPECT_EQ(green.heading, Heading::Left);
  EXPECT_EQ(blue.heading, Heading::Left);
  stepWithPoll(h);
  EXPECT_EQ(blue.heading, Heading::Down);
  EXPECT_EQ(blue.x, 12);
  EXPECT_EQ(blue.y, 11);
}

TEST(PlayRound, EscapeEndsTheRoundBeforeAnyRiderMovesInItsStep) {
  for (const long beforePoll : {0L, 3L}) {
    SCOPED_TRACE(testing::Message() << "Escape before poll " << beforePoll);
    HeadlessGame h;
    preparePassableScreen(h.display);
    h.game.play.session.roundWinner = 2;
    h.keyboard.press(keys::kEscape, beforePoll);

    RoundEnd ended = RoundEnd::PlayedOut;
    const RunEnd end = h.run([&ended](Game& g) { ended = playRound(g); });

    EXPECT_FALSE(end.exitStatus.has_value());
    EXPECT_EQ(ended, RoundEnd::Escaped);
    EXPECT_EQ(h.keyboard.polls(), beforePoll + 1);
    for (int p = 1; p <= kRiderCount; ++p) EXPECT_EQ(h.game.play.session.score[p], beforePoll);
    EXPECT_EQ(h.game.play.session.roundWinner, 2) << "the round is not settled";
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
    for (int p = 1; p <= kRiderCount; ++p) placeRider(h.game, p, 60 * p, 100, Heading::Left);
    for (const int p : c.outBefore) markEliminated(h.game, p, 4);
    for (const int p : c.blocked) setGridPixel(h.display.frame, 60 * p + 1, 100, 5);
    const RiderTable<std::int32_t> scores = h.game.play.session.score;

    EXPECT_EQ(stepWithPoll(h), c.over ? StepOutcome::RoundOver : StepOutcome::RoundGoesOn);

    EXPECT_EQ(h.game.play.round.eliminatedCount, c.eliminatedCount);
    for (int p = 1; p <= kRiderCount; ++p) {
      SCOPED_TRACE(testing::Message() << "rider " << p);
      const auto among = [p](const std::vector<int>& riders) {
        return std::find(riders.begin(), riders.end(), p) != riders.end();
      };
      const bool wasOut = among(c.outBefore);
      // Out riders fade instead of moving; everyone else moved and scored, rider 4 included.
      EXPECT_EQ(h.game.play.round.riders[p].fadeCount, wasOut ? 5 : among(c.blocked) ? 1 : 0);
      EXPECT_EQ(h.game.play.session.score[p], scores[p] + (wasOut ? 0 : 1));
    }
    if (!c.over) continue;
    EXPECT_EQ(settleRound(h.display.frame, h.game.play.round), c.winner);
  }
}

TEST(PlayRound, StepsArePacedAtTheStepRateAndTheBonusAtTenMillisecondsAnIncrement) {
  HeadlessGame h(std::filesystem::path{}, 3);
  preparePassableScreen(h.display);
  const Instant start = h.clock.now();

  const RunEnd end = h.run([](Game& g) { playRound(g); });

  EXPECT_FALSE(end.exitStatus.has_value());
  ASSERT_GE(h.game.play.round.eliminatedCount, 3);
  const long steps = h.keyboard.polls();
  const auto bonus =
      std::chrono::milliseconds{h.game.play.session.roundWinner == kNoRider ? 0 : 1000};
  EXPECT_EQ(h.clock.now() - start, std::chrono::milliseconds{10} * steps + bonus);
}

// A step redraws only the readout digits that changed, so whatever happens to a readout's cells
// between two of its draws shows. Late in a session, scores crossing into eight digits, over two
// rounds with the screen blanked between them as the report blanks it: after every step, after
// the bonus and from the next round's first step, each readout is its score drawn whole.
TEST(PlayRound, EveryReadoutIsItsScoreDrawnWholeThroughRoundsAndBonuses) {
  HeadlessGame h(std::filesystem::path{}, 5);
  h.game.digits = decodeDigitGlyphs(distinctGlyphs());
  for (int p = 1; p <= kRiderCount; ++p) h.game.play.session.score[p] = 9'999'300 + 150 * p;
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE(testing::Message() << "round " << round);
    h.display.setMode(DisplayMode::Graphics640x480);
    h.display.clearScreen();
    applyColourTable(h.display.frame);
    setUpRound(h.game);
    StepOutcome outcome = StepOutcome::RoundGoesOn;
    while (outcome == StepOutcome::RoundGoesOn) {
      outcome = stepWithPoll(h);
      ASSERT_EQ(readoutsDifferFromWhole(h.game), std::nullopt)
          << "after step " << h.game.play.round.steps;
    }
    settleRoundWithBonus(h.game);
    EXPECT_EQ(readoutsDifferFromWhole(h.game), std::nullopt) << "after the bonus";
  }
  EXPECT_GE(h.game.play.session.score[4], 10'000'000) << "a score must cross into eight digits";
}

}  // namespace
}  // namespace korva
