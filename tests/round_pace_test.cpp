// Each machine's window and input delay from the links' round trips: the longest way a key takes
// to a machine, one hop from or to the host and two between joiners, is covered by the window
// and the sender's delay together, within their bounds.
#include "net/round_pace.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/random_generator.h"
#include "round/round.h"

namespace korva {
namespace {

using std::chrono::milliseconds;

struct Case {
  std::string name;
  std::uint8_t machines;
  LinkTrips trips;               // machine m's at m - 1
  std::vector<RoundPace> paces;  // of machines 1.. in order, those in the round
};

TEST(RoundPaces, FromTheLinksRoundTrips) {
  const auto trip = [](int ms) { return std::optional<Duration>{milliseconds{ms}}; };
  const std::vector<Case> cases = {
      {"a clean link: today's window, no delay",
       0b1111,
       {std::nullopt, trip(1), trip(1), trip(2)},
       {{30, 0}, {30, 0}, {30, 0}, {30, 0}}},
      // 295 ms one way a link: 310 ms host to joiner (31 steps), 620 ms joiner to joiner (62).
      {"four machines on another continent",
       0b1111,
       {std::nullopt, trip(590), trip(590), trip(590)},
       {{30, 3}, {60, 7}, {60, 7}, {60, 7}}},
      {"two machines there: one hop only",
       0b0011,
       {std::nullopt, trip(590), std::nullopt, std::nullopt},
       {{33, 3}, {33, 3}}},
      // Machine 2 300 ms one way, the others 1 ms: every way to or from it is long, the rest
      // short, and everyone's keys wait for machine 2's sake.
      {"one machine alone on a long link",
       0b1111,
       {std::nullopt, trip(600), trip(2), trip(2)},
       {{33, 4}, {35, 4}, {35, 4}, {35, 4}}},
      {"a machine left out of the round counts for nothing",
       0b1011,
       {std::nullopt, trip(1), trip(900), trip(1)},
       {{30, 0}, {30, 0}, {30, 0}}},
      {"longer than the bounds allow",
       0b0111,
       {std::nullopt, trip(2000), trip(2000), std::nullopt},
       {{kMostRollbackWindow, kMostInputDelay},
        {kMostRollbackWindow, kMostInputDelay},
        {kMostRollbackWindow, kMostInputDelay}}},
      {"a round trip not known yet: the widest windows, no delay",
       0b0111,
       {std::nullopt, trip(40), std::nullopt, std::nullopt},
       {{kMostRollbackWindow, 0}, {kMostRollbackWindow, 0}, {kMostRollbackWindow, 0}}},
      {"a round trip of nothing is not known either",
       0b0011,
       {std::nullopt, trip(0), std::nullopt, std::nullopt},
       {{kMostRollbackWindow, 0}, {kMostRollbackWindow, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const MachineSet machines = *MachineSet::fromBits(c.machines);
    const auto paces = roundPaces(machines, c.trips);
    std::vector<RoundPace> inRound;
    for (int m = 1; m <= kMostMachines; ++m) {
      if (machines.has(m)) inRound.push_back(paces[static_cast<std::size_t>(m - 1)]);
    }
    ASSERT_EQ(inRound.size(), c.paces.size());
    for (std::size_t i = 0; i < inRound.size(); ++i) {
      EXPECT_EQ(inRound[i].window, c.paces[i].window) << "window of the machine at " << i;
      EXPECT_EQ(inRound[i].inputDelay, c.paces[i].inputDelay) << "delay of the machine at " << i;
    }
  }
}

// However the round trips lie, the window and the sender's delay together cover the way each
// key takes, unless the bounds stop it.
TEST(RoundPaces, OnASessionServerEveryKeyTakesTwoHops) {
  const auto trip = [](int ms) { return std::optional<Duration>{milliseconds{ms}}; };
  const MachineSet four = *MachineSet::fromBits(0b1111);
  // 295 ms one way each: 620 ms between any two, machine 1 no nearer than the others.
  const auto far = roundPaces(four, {trip(590), trip(590), trip(590), trip(590)}, kNoMachine);
  for (int m = 1; m <= kMostMachines; ++m) {
    SCOPED_TRACE(m);
    EXPECT_EQ(far[static_cast<std::size_t>(m - 1)].window, 60);
    EXPECT_EQ(far[static_cast<std::size_t>(m - 1)].inputDelay, 7);
  }
  // Machine 1's link is one like the others': not knowing its round trip is not knowing.
  const auto unknown =
      roundPaces(four, {std::nullopt, trip(590), trip(590), trip(590)}, kNoMachine);
  for (const RoundPace& pace : unknown) EXPECT_EQ(pace.window, kMostRollbackWindow);
}

TEST(RoundPaces, EveryWayIsCoveredWithinTheBounds) {
  RandomGenerator generator(28);
  for (int draw = 0; draw < 500; ++draw) {
    LinkTrips trips;
    std::array<Duration, kMostMachines> oneWay{};
    for (int m = 2; m <= kMostMachines; ++m) {
      const auto ms = static_cast<int>(1 + generator.next() % 700);
      trips[static_cast<std::size_t>(m - 1)] = milliseconds{ms};
      oneWay[static_cast<std::size_t>(m - 1)] = milliseconds{ms} / 2;
    }
    const auto paces = roundPaces(*MachineSet::fromBits(0b1111), trips);
    for (int from = 1; from <= kMostMachines; ++from) {
      for (int to = 1; to <= kMostMachines; ++to) {
        if (from == to) continue;
        const RoundPace& sender = paces[static_cast<std::size_t>(from - 1)];
        const RoundPace& receiver = paces[static_cast<std::size_t>(to - 1)];
        EXPECT_GE(receiver.window, kLeastRollbackWindow);
        EXPECT_LE(receiver.window, kMostRollbackWindow);
        EXPECT_LE(sender.inputDelay, kMostInputDelay);
        const int hops = from == 1 || to == 1 ? 1 : 2;
        const Duration way =
            oneWay[static_cast<std::size_t>(from - 1)] + oneWay[static_cast<std::size_t>(to - 1)];
        const long covered = receiver.window + sender.inputDelay;
        if (receiver.window < kMostRollbackWindow) {
          EXPECT_GE(covered * kStepLength, way + kHopSlack * hops + kWindowMargin * kStepLength)
              << "draw " << draw << ", " << from << " to " << to;
        }
      }
    }
  }
}

}  // namespace
}  // namespace korva
