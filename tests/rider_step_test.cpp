// The rider step: collision read off the screen, the tally, head and wall drawing, the point,
// how riders moving one after another in a step meet, and the fade of a beaten rider's wall.
#include "round/rider_step.h"

#include <gtest/gtest.h>

#include "render/arena.h"
#include "round/round.h"
#include "support/headless_game.h"
#include "support/round_fixtures.h"

namespace korva {
namespace {

using namespace round_test;

// A palette value, the one a beaten rider's own entry takes. It is not colour::kWhite, which these
// tests use as the colour number that picks a tally column.
constexpr PaletteColour kWhite{63, 63, 63};
// Where every fade ends: all three components equal, so the four riders' walls finish in the same
// colour.
constexpr PaletteColour kGrey{30, 30, 30};

// The wall column under a head: pixels (x, y + 1) .. (x, y + 32).
std::vector<int> wallColumn(const Framebuffer& frame, ScreenPoint head) {
  std::vector<int> column;
  // Starts at 1 because the head's own pixel holds the rider's number, not its wall colour.
  for (int k = 1; k <= kWallHeight; ++k) column.push_back(frame.getPixel(head.x, head.y + k));
  return column;
}

// One rider's turn as the step takes it: its move, then what the move adds up to.
RiderMove takeTurn(HeadlessGame& h, int rider) {
  const RiderMove move =
      stepRider(h.display.frame, h.chance, h.game.play.round.riders[rider], rider);
  bookRiderMove(h.game.play.session, h.game.play.round, rider, move);
  return move;
}

// The riders other than the ones under test run free, far apart, with nobody's pilot.
void placeBystanders(Game& game, int first, int second = 0) {
  // Rider numbers start at 1, so the default second = 0 excludes nobody. The riders placed stand
  // 40 units apart in y, for example rider 3 at (200, 120). playStep moves all four riders, so
  // these must meet nothing or eliminatedCount would be off.
  for (int p = 1; p <= kRiderCount; ++p) {
    if (p != first && p != second) placeRider(game, p, 200, 40 * p, Heading::Down);
  }
}

struct MeetCase {
  int rider;
  int colourMet;
  bool eliminates;
};

TEST(RiderStep, SolidColoursEliminateAndAreTalliedUnderTheColourMet) {
  const MeetCase cases[] = {
      {1, 1, true},   {4, 4, true},                 // own top line
      {2, 1, true},   {2, 3, true},  {3, 4, true},  // another rider's top line
      {3, 5, true},                                 // wall top
      {1, 6, false},  {1, 7, false}, {2, 9, false}, {3, 12, false}, {4, 13, false},  // passable
      {4, 10, false},                                                                // own wall
  };
  for (const MeetCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "rider " << c.rider << " meets colour " << c.colourMet);
    HeadlessGame h;
    preparePassableScreen(h.display);
    placeRider(h.game, c.rider, 100, 100, Heading::Left);  // on to (101, 100)
    setGridPixel(h.display.frame, 101, 100, c.colourMet);

    const RiderMove move = takeTurn(h, c.rider);

    EXPECT_EQ(move.colourMet, c.colourMet);
    EXPECT_EQ(move.eliminated(), c.eliminates);
    const Rider& rider = h.game.play.round.riders[c.rider];
    EXPECT_EQ(rider.x, 101);
    EXPECT_EQ(rider.y, 100);
    EXPECT_EQ(rider.fadeCount, c.eliminates ? 1 : 0);
    EXPECT_EQ(h.game.play.round.eliminatedCount, c.eliminates ? 1 : 0);
    DeathTally expected;
    if (c.eliminates) expected.at(c.rider, c.colourMet) = 1;
    EXPECT_EQ(h.game.play.session.deathTally, expected);
    EXPECT_EQ(h.display.frame.paletteEntry(c.rider), c.eliminates ? kWhite : tableColour(c.rider));
    // The head replaces whatever was there, a wall pixel as well as the pixel that was met.
    EXPECT_EQ(gridPixel(h.display.frame, 101, 100), c.rider);
  }
}

TEST(RiderStep, EveryArenaEdgeIsTalliedAsTheWalls) {
  struct EdgeCase {
    int rider;
    int x, y;
    Heading heading;
  };
  const EdgeCase cases[] = {
      {1, 1, 100, Heading::Right},   // on to x = 0
      {2, 318, 100, Heading::Left},  // x = 319
      {3, 100, 1, Heading::Up},      // y = 0
      {4, 100, 318, Heading::Down},  // y = 319
  };
  for (const EdgeCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "rider " << c.rider);
    HeadlessGame h;
    h.display.setMode(DisplayMode::Graphics640x480);
    applyColourTable(h.display.frame);
    drawArena(h.display, h.tones);
    placeRider(h.game, c.rider, c.x, c.y, c.heading);

    takeTurn(h, c.rider);

    EXPECT_EQ(h.game.play.round.riders[c.rider].fadeCount, 1);
    DeathTally expected;
    expected.at(c.rider, colour::kWhite) = 1;
    EXPECT_EQ(h.game.play.session.deathTally, expected);
  }
}

// A screen with no arena on it, or a rider pushed off the screen, must not reach past the
// tally's five columns: the rider is stopped and nothing is counted.
TEST(RiderStep, ColoursWithoutATallyColumnStopTheRiderUncounted) {
  struct OddCase {
    const char* what;
    int x, y;
    Heading heading;
  };
  const OddCase cases[] = {
      {"undrawn colour 0", 100, 100, Heading::Left},
      {"off the top of the screen", 0, 0, Heading::Up},
  };
  for (const OddCase& c : cases) {
    SCOPED_TRACE(c.what);
    HeadlessGame h;
    h.display.setMode(DisplayMode::Graphics640x480);  // every pixel colour 0
    placeRider(h.game, 1, c.x, c.y, c.heading);

    takeTurn(h, 1);

    EXPECT_EQ(h.game.play.round.riders[1].fadeCount, 1);
    EXPECT_EQ(h.game.play.round.eliminatedCount, 1);
    EXPECT_EQ(h.game.play.session.deathTally, DeathTally{});
    EXPECT_EQ(h.game.play.session.wins, RiderTable<int>{}) << "nothing written beside the tally";
  }
}

TEST(RiderStep, HeadWallPointAndReadoutAreDrawnOnEveryStepTheEliminationStepToo) {
  for (const bool solidAhead : {false, true}) {
    SCOPED_TRACE(solidAhead ? "eliminated" : "in play");
    HeadlessGame h;
    preparePassableScreen(h.display);
    h.game.digits = decodeDigitGlyphs(distinctGlyphs());
    h.game.play.session.score[2] = 41;
    placeBystanders(h.game, 2);
    placeRider(h.game, 2, 100, 100, Heading::Up);  // on to (100, 99)
    if (solidAhead) setGridPixel(h.display.frame, 100, 99, 4);

    EXPECT_EQ(playStep(h.game, ""), StepOutcome::RoundGoesOn);

    EXPECT_EQ(h.game.play.round.riders[2].fadeCount, solidAhead ? 1 : 0);
    const ScreenPoint head = toScreen(100, 99);
    EXPECT_EQ(h.display.frame.getPixel(head.x, head.y), 2);
    EXPECT_EQ(wallColumn(h.display.frame, head), std::vector<int>(kWallHeight, 8));
    EXPECT_EQ(h.display.frame.getPixel(head.x, head.y + kWallHeight + 1), kOpen);
    EXPECT_EQ(h.game.play.session.score[2], 42);
    EXPECT_EQ(readoutShown(h.display.frame, distinctGlyphs(), 2), 42);
  }
}

TEST(RiderStep, WallStopsJustAboveTheFirstSolidPixelBelowTheHead) {
  struct StopCase {
    int depth;  // 0: nothing solid below
    int colour;
  };
  // Depth 1 leaves no room for a wall, depth 5 gives four wall pixels, and 32 gives 31. Depth 33
  // lies just past the full height, so all 32 are drawn, as with nothing solid at all.
  const StopCase cases[] = {{1, 2}, {5, 5}, {17, 1}, {32, 3}, {33, 4}, {0, 0}};
  for (const StopCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "colour " << c.colour << " at depth " << c.depth);
    HeadlessGame h;
    preparePassableScreen(h.display);
    placeRider(h.game, 1, 100, 100, Heading::Left);
    const ScreenPoint head = toScreen(101, 100);
    // Every passable colour under the head, other riders' walls among them.
    std::vector<int> before;
    for (int k = 1; k <= kWallHeight + 1; ++k) {
      // The filler runs through colours 6 to 15, for example 7 at k = 1 and 6 at k = 10. With
      // c.depth 0 no k matches, so the column holds filler only.
      const int colour = k == c.depth ? c.colour : 6 + k % 10;
      h.display.frame.setPixel(head.x, head.y + k, colour);
      before.push_back(colour);
    }

    takeTurn(h, 1);

    for (int k = 1; k <= kWallHeight + 1; ++k) {
      // For depth 5 this is true for k = 1 to 4. From the solid pixel down, every pixel must keep
      // what it had, even passable ones within wall height.
      const bool walled = k <= kWallHeight && (c.depth == 0 || k < c.depth);
      EXPECT_EQ(h.display.frame.getPixel(head.x, head.y + k),
                walled ? 7 : before[static_cast<std::size_t>(k - 1)])
          << "depth " << k;
    }
  }
}

TEST(RiderStep, OfTwoRidersReachingOnePointTheLowerNumberedSurvives) {
  struct PairCase {
    int fromLeft;   // arrives from (100, 100)
    int fromRight;  // arrives from (102, 100)
  };
  const PairCase cases[] = {{1, 2}, {2, 1}, {3, 4}, {4, 2}};
  for (const PairCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "riders " << c.fromLeft << " and " << c.fromRight);
    HeadlessGame h;
    preparePassableScreen(h.display);
    placeBystanders(h.game, c.fromLeft, c.fromRight);
    placeRider(h.game, c.fromLeft, 100, 100, Heading::Left);
    placeRider(h.game, c.fromRight, 102, 100, Heading::Right);

    EXPECT_EQ(playStep(h.game, ""), StepOutcome::RoundGoesOn);

    const int winner = std::min(c.fromLeft, c.fromRight);
    const int loser = std::max(c.fromLeft, c.fromRight);
    EXPECT_EQ(h.game.play.round.riders[winner].fadeCount, 0);
    EXPECT_EQ(h.game.play.round.riders[loser].fadeCount, 1);
    EXPECT_EQ(h.game.play.round.eliminatedCount, 1);
    DeathTally expected;
    expected.at(loser, winner) = 1;
    EXPECT_EQ(h.game.play.session.deathTally, expected);
    // The later arrival's head is drawn over the point it met.
    EXPECT_EQ(gridPixel(h.display.frame, 101, 100), loser);
  }
}

TEST(RiderStep, NeighboursHeadingIntoEachOtherAreBothEliminated) {
  struct HeadOnCase {
    int first;   // stands at (100, 100)
    int second;  // stands one unit on, along `heading`
    Heading heading;
    Heading back;
  };
  const HeadOnCase cases[] = {
      {1, 2, Heading::Left, Heading::Right},
      {4, 3, Heading::Down, Heading::Up},
      {2, 4, Heading::Up, Heading::Down},
  };
  for (const HeadOnCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "riders " << c.first << " and " << c.second);
    HeadlessGame h;
    preparePassableScreen(h.display);
    placeBystanders(h.game, c.first, c.second);
    const Offset move = unitAlong(c.heading);
    placeRider(h.game, c.first, 100, 100, c.heading);
    placeRider(h.game, c.second, 100 + move.dx, 100 + move.dy, c.back);
    setGridPixel(h.display.frame, 100, 100, c.first);
    setGridPixel(h.display.frame, 100 + move.dx, 100 + move.dy, c.second);

    EXPECT_EQ(playStep(h.game, ""), StepOutcome::RoundGoesOn);

    EXPECT_EQ(h.game.play.round.riders[c.first].fadeCount, 1);
    EXPECT_EQ(h.game.play.round.riders[c.second].fadeCount, 1);
    EXPECT_EQ(h.game.play.round.eliminatedCount, 2);
    DeathTally expected;
    expected.at(c.first, c.second) = 1;
    expected.at(c.second, c.first) = 1;
    EXPECT_EQ(h.game.play.session.deathTally, expected);
  }
}

TEST(FadeWall, EachRiderFadesItsOwnWallThroughItsColoursToGrey) {
  struct FadeCase {
    int rider;
    PaletteColour atTwo;
  };
  const FadeCase cases[] = {{1, {2, 2, 30}}, {2, {2, 30, 2}}, {3, {30, 2, 2}}, {4, {30, 30, 2}}};
  for (const FadeCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "rider " << c.rider);
    HeadlessGame h;
    h.display.setMode(DisplayMode::Graphics640x480);
    applyColourTable(h.display.frame);
    h.game.play.round.riders[c.rider].fadeCount = 1;
    const auto before = h.display.frame.palette();

    fadeWall(h.display.frame, h.game.play.round.riders[c.rider], c.rider);
    EXPECT_EQ(h.game.play.round.riders[c.rider].fadeCount, 2);
    EXPECT_EQ(h.display.frame.paletteEntry(c.rider + 6), c.atTwo);
    auto others = h.display.frame.palette();
    others[static_cast<std::size_t>(c.rider + 6)] = before[static_cast<std::size_t>(c.rider + 6)];
    EXPECT_EQ(others, before) << "only the rider's wall colour changes";

    for (int n = 3; n <= 30; ++n)
      fadeWall(h.display.frame, h.game.play.round.riders[c.rider], c.rider);
    EXPECT_EQ(h.game.play.round.riders[c.rider].fadeCount, 30);
    EXPECT_EQ(h.display.frame.paletteEntry(c.rider + 6), kGrey);

    // Complete: nothing changes any more.
    h.display.frame.setPaletteEntry(c.rider + 6, colourValue(tableColour(c.rider + 6)));
    fadeWall(h.display.frame, h.game.play.round.riders[c.rider], c.rider);
    EXPECT_EQ(h.game.play.round.riders[c.rider].fadeCount, 30);
    EXPECT_EQ(h.display.frame.paletteEntry(c.rider + 6), tableColour(c.rider + 6));
  }
}

}  // namespace
}  // namespace korva
