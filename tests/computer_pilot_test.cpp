// The computer pilot's choices and its exact use of random numbers.
#include "round/computer_pilot.h"

#include <gtest/gtest.h>

#include <vector>

#include "round/round.h"
#include "support/headless_game.h"
#include "support/round_fixtures.h"

namespace korva {
namespace {

using namespace round_test;

// Checks the pilot's steering one decision at a time, with the random numbers scripted. A case
// paints points next to the rider solid, lines up the draws, steers once and compares the new
// heading and the number of draws. With the way ahead solid, the first draw picks a side, below
// one half the counter-clockwise one. The next draw decides on a random turn, and only if that
// comes up does one more name the direction. The last tests cover the look-ahead and the riders'
// order of drawing in a whole step.
constexpr int kX = 100;
constexpr int kY = 100;

struct PilotCase {
  const char* what;
  Heading heading;
  std::vector<Heading> solid;  // directions whose next point is solid
  // Used from left to right. In the boxed-in row 0.2 picks up, which is solid, so down is taken
  // untested; 0.99 brings a random turn, 0.0 names up again, and that is refused, leaving down.
  std::vector<double> draws;   // exactly the numbers the pilot must draw
  Heading expected;
};

// Heading right: counter-clockwise is up, clockwise down, behind is left.
const PilotCase kRightCases[] = {
    {"open ahead, no random turn", kR, {}, {0.5}, kR},
    {"open ahead, just below the turn threshold", kR, {}, {0.9874}, kR},
    {"open ahead, random turn taken", kR, {}, {0.9876, 0.0}, kU},
    {"open ahead, random turn into the open rear", kR, {}, {0.99, 0.8}, kL},
    {"open ahead, random turn into a solid side refused", kR, {kD}, {0.99, 0.5}, kR},
    {"random candidate is the heading", kR, {}, {0.99, 0.3}, kR},
    {"solid ahead, both sides open, r below one half", kR, {kR}, {0.4999, 0.0}, kU},
    {"solid ahead, both sides open, r at one half", kR, {kR}, {0.5, 0.0}, kD},
    {"solid ahead, chance names the open side", kR, {kR, kD}, {0.2, 0.0}, kU},
    {"solid ahead, chance names the solid side", kR, {kR, kD}, {0.7, 0.0}, kU},
    {"solid ahead, only clockwise open", kR, {kR, kU}, {0.2, 0.0}, kD},
    {"solid all round takes the other side untested", kR, {kU, kR, kD}, {0.2, 0.0}, kD},
    {"solid all round, other chance", kR, {kU, kR, kD}, {0.7, 0.0}, kU},
    {"random turn overrides the evasion", kR, {kR}, {0.2, 0.99, 0.6}, kD},
    {"random turn cannot save a boxed-in rider", kR, {kU, kR, kD, kL}, {0.2, 0.99, 0.0}, kD},
};

void runCase(const PilotCase& c) {
  SCOPED_TRACE(c.what);
  HeadlessGame h;
  preparePassableScreen(h.display);
  placeRider(h.game, 1, kX, kY, c.heading, true);
  for (const Heading direction : c.solid) {
    const Offset o = unitAlong(direction);
    setGridPixel(h.display.frame, kX + o.dx, kY + o.dy, 3);
  }
  for (const double r : c.draws) h.chance.script(r);

  steerByPilot(h.display.frame, h.chance, h.game.play.round.riders[1]);

  EXPECT_EQ(h.game.play.round.riders[1].heading, c.expected);
  EXPECT_EQ(h.chance.draws(), static_cast<long>(c.draws.size()));
  // The pilot only looks; the rider stays where it is.
  EXPECT_EQ(h.game.play.round.riders[1].x, kX);
  EXPECT_EQ(h.game.play.round.riders[1].y, kY);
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
  const TurnPair pairs[] = {{kU, kL, kR}, {kR, kU, kD}, {kD, kR, kL}, {kL, kD, kU}};
  for (const TurnPair& t : pairs) {
    // 0.2 and 0.7 fall either side of one half and so name the side; the 0.0 after them declines
    // the random turn.
    runCase({"ccw by chance", t.heading, {t.heading}, {0.2, 0.0}, t.counterClockwise});
    runCase({"cw by chance", t.heading, {t.heading}, {0.7, 0.0}, t.clockwise});
    runCase({"ccw solid", t.heading, {t.heading, t.counterClockwise}, {0.2, 0.0}, t.clockwise});
    runCase({"cw solid", t.heading, {t.heading, t.clockwise}, {0.7, 0.0}, t.counterClockwise});
    // Solid sides cost no draw while the way ahead is open: the one number is the random turn's.
    runCase({"open ahead", t.heading, {t.counterClockwise, t.clockwise}, {0.0}, t.heading});
  }
}

TEST(ComputerPilot, LookAheadReadsTheNextPointAlongEachHeading) {
  HeadlessGame h;
  preparePassableScreen(h.display);
  placeRider(h.game, 1, kX, kY, Heading::Up, true);
  for (const Heading heading : {kU, kR, kD, kL}) {
    const Offset o = unitAlong(heading);
    setGridPixel(h.display.frame, kX + o.dx, kY + o.dy, headingNumber(heading));
  }
  for (const Heading heading : {kU, kR, kD, kL}) {
    EXPECT_EQ(lookAhead(h.display.frame, h.game.play.round.riders[1], heading),
              headingNumber(heading));
  }
}

// In a step the unclaimed riders draw in rider order; a claimed one draws nothing.
TEST(ComputerPilot, RidersDrawInOrderAndClaimedRidersNotAtAll) {
  HeadlessGame h;
  preparePassableScreen(h.display);
  for (int p = 1; p <= kRiderCount; ++p) placeRider(h.game, p, 50 * p, 100, Heading::Down, true);
  h.game.play.round.riders[3].computerSteered = false;
  // Rider 1 goes on; rider 2 turns to candidate 1; rider 4 goes on.
  h.chance.script({0.0, 0.99, 0.0, 0.0});

  playStep(h.game, "");

  EXPECT_EQ(h.chance.draws(), 4);
  EXPECT_EQ(h.chance.scriptLeft(), 0u);
  const Heading expected[] = {Heading::Down, Heading::Up, Heading::Down, Heading::Down};
  for (int p = 1; p <= kRiderCount; ++p) {
    EXPECT_EQ(h.game.play.round.riders[p].heading, expected[p - 1]) << "rider " << p;
  }
}

}  // namespace
}  // namespace korva
