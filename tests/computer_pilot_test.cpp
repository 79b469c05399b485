// The computer pilot's choices and its exact use of random numbers.
#include "round/computer_pilot.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/headless_game.h"
#include "round/round.h"
#include "support/round_fixtures.h"

namespace korva {
namespace {

using namespace round_test;

constexpr int kX = 100;
constexpr int kY = 100;

struct PilotCase {
  const char* what;
  Heading heading;
  std::vector<Heading> solid;  // directions whose next point is solid
  std::vector<double> draws;   // exactly the numbers the pilot must draw
  Heading expected;
};

// Heading 2 (right): counter-clockwise is 1 (up), clockwise 3 (down), behind is 4.
const PilotCase kRightCases[] = {
    {"open ahead, no random turn", 2, {}, {0.5}, 2},
    {"open ahead, just below the turn threshold", 2, {}, {0.9874}, 2},
    {"open ahead, random turn taken", 2, {}, {0.9876, 0.0}, 1},
    {"open ahead, random turn into the open rear", 2, {}, {0.99, 0.8}, 4},
    {"open ahead, random turn into a solid side refused", 2, {3}, {0.99, 0.5}, 2},
    {"random candidate is the heading", 2, {}, {0.99, 0.3}, 2},
    {"solid ahead, both sides open, r below one half", 2, {2}, {0.4999, 0.0}, 1},
    {"solid ahead, both sides open, r at one half", 2, {2}, {0.5, 0.0}, 3},
    {"solid ahead, chance names the open side", 2, {2, 3}, {0.2, 0.0}, 1},
    {"solid ahead, chance names the solid side", 2, {2, 3}, {0.7, 0.0}, 1},
    {"solid ahead, only clockwise open", 2, {2, 1}, {0.2, 0.0}, 3},
    {"solid all round takes the other side untested", 2, {1, 2, 3}, {0.2, 0.0}, 3},
    {"solid all round, other chance", 2, {1, 2, 3}, {0.7, 0.0}, 1},
    {"random turn overrides the evasion", 2, {2}, {0.2, 0.99, 0.6}, 3},
    {"random turn cannot save a boxed-in rider", 2, {1, 2, 3, 4}, {0.2, 0.99, 0.0}, 3},
};

void runCase(const PilotCase& c) {
  SCOPED_TRACE(c.what);
  HeadlessGame h;
  preparePassableScreen(h.display);
  placeRider(h.game, 1, kX, kY, c.heading, true);
  for (const Heading direction : c.solid) {
    const Offset o = unitAlong(direction);
    setGridPixel(h.display, kX + o.dx, kY + o.dy, 3);
  }
  for (const double r : c.draws) h.chance.script(r);

  steerByPilot(h.game, 1);

  EXPECT_EQ(h.game.round.riders[1].heading, c.expected);
  EXPECT_EQ(h.chance.draws(), static_cast<long>(c.draws.size()));
  // The pilot only looks; the rider stays where it is.
  EXPECT_EQ(h.game.round.riders[1].x, kX);
  EXPECT_EQ(h.game.round.riders[1].y, kY);
}

TEST(ComputerPilot, DecisionTable) {
  for (const PilotCase& c : kRightCases) runCase(c);
}

TEST(ComputerPilot, TurnPairsOfEveryHeading) {
  struct TurnPair {
    Heading heading;
    Heading counterClockwise;
    Heading clockwise;
  };
  const TurnPair pairs[] = {{1, 4, 2}, {2, 1, 3}, {3, 2, 4}, {4, 3, 1}};
  for (const TurnPair& t : pairs) {
    runCase({"ccw by chance", t.heading, {t.heading}, {0.2, 0.0}, t.counterClockwise});
    runCase({"cw by chance", t.heading, {t.heading}, {0.7, 0.0}, t.clockwise});
    runCase({"ccw solid", t.heading, {t.heading, t.counterClockwise}, {0.2, 0.0}, t.clockwise});
    runCase({"cw solid", t.heading, {t.heading, t.clockwise}, {0.7, 0.0}, t.counterClockwise});
    runCase({"open ahead", t.heading, {t.counterClockwise, t.clockwise}, {0.0}, t.heading});
  }
}

TEST(ComputerPilot, LookAheadReadsTheNextPointAlongEachHeading) {
  HeadlessGame h;
  preparePassableScreen(h.display);
  placeRider(h.game, 1, kX, kY, kHeadingUp, true);
  for (Heading heading = 1; heading <= 4; ++heading) {
    const Offset o = unitAlong(heading);
    setGridPixel(h.display, kX + o.dx, kY + o.dy, heading);
  }
  for (Heading heading = 1; heading <= 4; ++heading) {
    EXPECT_EQ(lookAhead(h.game, 1, heading), heading);
  }
}

// In a step the unclaimed riders draw in rider order; a claimed one draws nothing.
TEST(ComputerPilot, RidersDrawInOrderAndClaimedRidersNotAtAll) {
  HeadlessGame h;
  preparePassableScreen(h.display);
  for (int p = 1; p <= kRiderCount; ++p) placeRider(h.game, p, 50 * p, 100, kHeadingDown, true);
  h.game.round.riders[3].computerSteered = false;
  // Rider 1 goes on; rider 2 turns to candidate 1; rider 4 goes on.
  h.chance.script({0.0, 0.99, 0.0, 0.0});

  playStep(h.game);

  EXPECT_EQ(h.chance.draws(), 4);
  EXPECT_EQ(h.chance.scriptLeft(), 0u);
  const Heading expected[] = {kHeadingDown, kHeadingUp, kHeadingDown, kHeadingDown};
  for (int p = 1; p <= kRiderCount; ++p) {
    EXPECT_EQ(h.game.round.riders[p].heading, expected[p - 1]) << "rider " << p;
  }
}

}  // namespace
}  // namespace korva
