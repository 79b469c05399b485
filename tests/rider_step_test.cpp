// The rider step: collision read off the screen, the tally, head and wall drawing, the point,
// and how riders moving one after another in a step meet.
#include "round/rider_step.h"

#include <gtest/gtest.h>

#include "support/headless_game.h"
#include "render/arena.h"
#include "round/round.h"
#include "support/round_fixtures.h"

namespace korva {
namespace {

using namespace round_test;

constexpr PaletteColour kWhite{63, 63, 63};

// The wall column under a head: pixels (x, y + 1) .. (x, y + 32).
std::vector<int> wallColumn(const Display& display, ScreenPoint head) {
  std::vector<int> column;
  for (int k = 1; k <= kWallHeight; ++k) column.push_back(display.getPixel(head.x, head.y + k));
  return column;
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
    placeRider(h.game, c.rider, 100, 100, kHeadingLeft);  // on to (101, 100)
    setGridPixel(h.display, 101, 100, c.colourMet);

    stepRider(h.game, c.rider);

    const Rider& rider = h.game.round.riders[c.rider];
    EXPECT_EQ(rider.x, 101);
    EXPECT_EQ(rider.y, 100);
    EXPECT_EQ(rider.fadeCount, c.eliminates ? 1 : 0);
    EXPECT_EQ(h.game.round.eliminatedCount, c.eliminates ? 1 : 0);
    DeathTally expected;
    if (c.eliminates) expected.at(c.rider, c.colourMet) = 1;
    EXPECT_EQ(h.game.session.deathTally, expected);
    EXPECT_EQ(h.display.paletteEntry(c.rider), c.eliminates ? kWhite : tableColour(c.rider));
    // The head replaces whatever was there, a wall pixel as well as the pixel that was met.
    EXPECT_EQ(gridPixel(h.display, 101, 100), c.rider);
  }
}

TEST(RiderStep, EveryArenaEdgeIsTalliedAsTheWalls) {
  struct EdgeCase {
    int rider;
    int x, y;
    Heading heading;
  };
  const EdgeCase cases[] = {
      {1, 1, 100, kHeadingRight},   // on to x = 0
      {2, 318, 100, kHeadingLeft},  // x = 319
      {3, 100, 1, kHeadingUp},      // y = 0
      {4, 100, 318, kHeadingDown},  // y = 319
  };
  for (const EdgeCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "rider " << c.rider);
    HeadlessGame h;
    h.display.setMode(DisplayMode::Graphics640x480);
    applyColourTable(h.display);
    drawArena(h.display, h.tones);
    placeRider(h.game, c.rider, c.x, c.y, c.heading);

    stepRider(h.game, c.rider);

    EXPECT_EQ(h.game.round.riders[c.rider].fadeCount, 1);
    DeathTally expected;
    expected.at(c.rider, kWallTopColour) = 1;
    EXPECT_EQ(h.game.session.deathTally, expected);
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
      {"undrawn colour 0", 100, 100, kHeadingLeft},
      {"off the top of the screen", 0, 0, kHeadingUp},
  };
  for (const OddCase& c : cases) {
    SCOPED_TRACE(c.what);
    HeadlessGame h;
    h.display.setMode(DisplayMode::Graphics640x480);  // every pixel colour 0
    placeRider(h.game, 1, c.x, c.y, c.heading);

    stepRider(h.game, 1);

    EXPECT_EQ(h.game.round.riders[1].fadeCount, 1);
    EXPECT_EQ(h.game.round.eliminatedCount, 1);
    EXPECT_EQ(h.game.session.deathTally, DeathTally{});
    EXPECT_EQ(h.game.session.wins, RiderTable<int>{}) << "nothing written beside the tally";
  }
}

TEST(RiderStep, HeadWallPointAndReadoutAreDrawnOnEveryStepTheEliminationStepToo) {
  for (const bool solidAhead : {false, true}) {
    SCOPED_TRACE(solidAhead ? "eliminated" : "in play");
    HeadlessGame h;
    preparePassableScreen(h.display);
    h.game.glyphs = distinctGlyphs();
    h.game.session.score[2] = 41;
    placeRider(h.game, 2, 100, 100, kHeadingUp);  // on to (100, 99)
    if (solidAhead) setGridPixel(h.display, 100, 99, 4);

    stepRider(h.game, 2);

    EXPECT_EQ(h.game.round.riders[2].fadeCount, solidAhead ? 1 : 0);
    const ScreenPoint head = toScreen(100, 99);
    EXPECT_EQ(h.display.getPixel(head.x, head.y), 2);
    EXPECT_EQ(wallColumn(h.display, head), std::vector<int>(kWallHeight, 8));
    EXPECT_EQ(h.display.getPixel(head.x, head.y + kWallHeight + 1), kOpen);
    EXPECT_EQ(h.game.session.score[2], 42);
    EXPECT_EQ(readoutShown(h.display, h.game.glyphs, 2), 42);
  }
}

TEST(RiderStep, WallStopsJustAboveTheFirstSolidPixelBelowTheHead) {
  struct StopCase {
    int depth;  // 0: nothing solid below
    int colour;
  };
  const StopCase cases[] = {{1, 2}, {5, 5}, {17, 1}, {32, 3}, {33, 4}, {0, 0}};
  for (const StopCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "colour " << c.colour << " at depth " << c.depth);
    HeadlessGame h;
    preparePassableScreen(h.display);
    placeRider(h.game, 1, 100, 100, kHeadingLeft);
    const ScreenPoint head = toScreen(101, 100);
    // Every passable colour under the head, other riders' walls among them.
    std::vector<int> before;
    for (int k = 1; k <= kWallHeight + 1; ++k) {
      const int colour = k == c.depth ? c.colour : 6 + k % 10;
      h.display.setPixel(head.x, head.y + k, colour);
      before.push_back(colour);
    }

    stepRider(h.game, 1);

    for (int k = 1; k <= kWallHeight + 1; ++k) {
      const bool walled = k <= kWallHeight && (c.depth == 0 || k < c.depth);
      EXPECT_EQ(h.display.getPixel(head.x, head.y + k),
                walled ? 7 : before[static_cast<std::size_t>(k - 1)])
          << "depth " << k;
    }
  }
}

// The riders other than the two under test run free, far apart, with nobody's pilot.
void placeBystanders(Game& game, int first, int second) {
  for (int p = 1; p <= kRiderCount; ++p) {
    if (p != first && p != second) placeRider(game, p, 200, 40 * p, kHeadingDown);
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
    placeRider(h.game, c.fromLeft, 100, 100, kHeadingLeft);
    placeRider(h.game, c.fromRight, 102, 100, kHeadingRight);

    EXPECT_FALSE(playStep(h.game));

    const int winner = std::min(c.fromLeft, c.fromRight);
    const int loser = std::max(c.fromLeft, c.fromRight);
    EXPECT_EQ(h.game.round.riders[winner].fadeCount, 0);
    EXPECT_EQ(h.game.round.riders[loser].fadeCount, 1);
    EXPECT_EQ(h.game.round.eliminatedCount, 1);
    DeathTally expected;
    expected.at(loser, winner) = 1;
    EXPECT_EQ(h.game.session.deathTally, expected);
    // The later arrival's head is drawn over the point it met.
    EXPECT_EQ(gridPixel(h.display, 101, 100), loser);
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
      {1, 2, kHeadingLeft, kHeadingRight},
      {4, 3, kHeadingDown, kHeadingUp},
      {2, 4, kHeadingUp, kHeadingDown},
  };
  for (const HeadOnCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "riders " << c.first << " and " << c.second);
    HeadlessGame h;
    preparePassableScreen(h.display);
    placeBystanders(h.game, c.first, c.second);
    const Offset move = unitAlong(c.heading);
    placeRider(h.game, c.first, 100, 100, c.heading);
    placeRider(h.game, c.second, 100 + move.dx, 100 + move.dy, c.back);
    setGridPixel(h.display, 100, 100, c.first);
    setGridPixel(h.display, 100 + move.dx, 100 + move.dy, c.second);

    EXPECT_FALSE(playStep(h.game));

    EXPECT_EQ(h.game.round.riders[c.first].fadeCount, 1);
    EXPECT_EQ(h.game.round.riders[c.second].fadeCount, 1);
    EXPECT_EQ(h.game.round.eliminatedCount, 2);
    DeathTally expected;
    expected.at(c.first, c.second) = 1;
    expected.at(c.second, c.first) = 1;
    EXPECT_EQ(h.game.session.deathTally, expected);
  }
}

}  // namespace
}  // namespace korva
