// The relay's rough link as a schedule: datagrams in at known times, and when (and whether)
// each comes out.
#include "support/link_faults.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace korva {
namespace {

using std::chrono::milliseconds;

constexpr Instant kStart{};
constexpr Duration kSpacing = milliseconds{10};

struct Outcome {
  long lost = 0;
  long copies = 0;     // datagrams that came out twice
  long overtaken = 0;  // came out after one handed in later
  Duration leastDelay = Duration::max();
  Duration mostDelay = Duration::min();
  std::vector<Instant> out;  // every copy, in the order handed in
};

Outcome runSchedule(const LinkFaults& faults, std::uint64_t seed, long datagrams) {
  FaultyLink link(faults, seed);
  Outcome outcome;
  Instant latestOut = kStart;
  for (long i = 0; i < datagrams; ++i) {
    const Instant in = kStart + i * kSpacing;
    const std::vector<Instant> times = link.pass(in);
    if (times.empty()) ++outcome.lost;
    if (times.size() == 2) ++outcome.copies;
    if (!times.empty() && times.front() < latestOut) ++outcome.overtaken;
    for (const Instant at : times) {
      outcome.leastDelay = std::min(outcome.leastDelay, at - in);
      outcome.mostDelay = std::max(outcome.mostDelay, at - in);
      latestOut = std::max(latestOut, at);
      outcome.out.push_back(at);
    }
  }
  return outcome;
}

TEST(LinkFaults, ReadsTheFiveFiguresAndRefusesAnythingElse) {
  const auto b = parseLinkFaults("10,100,50,2,2");
  ASSERT_TRUE(b);
  EXPECT_DOUBLE_EQ(b->loss, 0.10);
  EXPECT_EQ(b->delay, milliseconds{100});
  EXPECT_EQ(b->jitter, milliseconds{50});
  EXPECT_DOUBLE_EQ(b->duplication, 0.02);
  EXPECT_DOUBLE_EQ(b->reordering, 0.02);
  EXPECT_TRUE(parseLinkFaults("0,0,0,0,0"));
  EXPECT_TRUE(parseLinkFaults("12.5,150,75,0,0"));
  for (const char* bad :
       {"", "10,100,50,2", "10,100,50,2,2,2", "101,0,0,0,0", "10,100,150,0,0", "-1,0,0,0,0",
        "10,x,0,0,0", "10,,0,0,0", "10 ,100,0,0,0", "nan,0,0,0,0", "0,20000,0,0,0"}) {
    EXPECT_FALSE(parseLinkFaults(bad)) << bad;
  }
}

TEST(LinkFaults, ACleanLinkDeliversEachDatagramOnceInOrderAfterItsDelay) {
  const Outcome outcome = runSchedule(LinkFaults{0, milliseconds{30}, {}, 0, 0}, 1, 500);
  ASSERT_EQ(outcome.out.size(), 500u);
  for (std::size_t i = 0; i < outcome.out.size(); ++i) {
    EXPECT_EQ(outcome.out[i], kStart + static_cast<long>(i) * kSpacing + milliseconds{30});
  }
}

// The rough links players have, each fault at about its rate and the delays within their
// bounds. Twenty thousand datagrams put each rate within a fraction of a percent.
TEST(LinkFaults, EachFaultComesAtItsRateAndDelaysStayInTheirBounds) {
  const LinkFaults b = *parseLinkFaults("10,100,50,2,2");
  const long datagrams = 20000;
  const Outcome outcome = runSchedule(b, 7, datagrams);
  EXPECT_NEAR(static_cast<double>(outcome.lost) / static_cast<double>(datagrams), 0.10, 0.01);
  const long arrived = datagrams - outcome.lost;
  EXPECT_NEAR(static_cast<double>(outcome.copies) / static_cast<double>(arrived), 0.02, 0.005);
  EXPECT_GE(outcome.leastDelay, milliseconds{50});
  EXPECT_LT(outcome.leastDelay, milliseconds{52});
  EXPECT_LE(outcome.mostDelay, milliseconds{150} + kReorderHold);
  EXPECT_GT(outcome.mostDelay, milliseconds{150});
  // Jitter of 50 ms on datagrams 10 ms apart reorders many by itself.
  EXPECT_GT(outcome.overtaken, arrived / 10);
}

TEST(LinkFaults, AHeldBackDatagramIsOvertakenByThoseAfterIt) {
  // No jitter: only the held-back ones come out of order, each passed by the next four.
  const LinkFaults faults{0, milliseconds{100}, {}, 0, 0.05};
  const long datagrams = 4000;
  const Outcome outcome = runSchedule(faults, 3, datagrams);
  ASSERT_EQ(outcome.out.size(), static_cast<std::size_t>(datagrams));
  long held = 0;
  for (long i = 0; i < datagrams; ++i) {
    const Duration delay = outcome.out[static_cast<std::size_t>(i)] - (kStart + i * kSpacing);
    if (delay == milliseconds{100} + kReorderHold) {
      ++held;
    } else {
      EXPECT_EQ(delay, milliseconds{100}) << "datagram " << i;
    }
  }
  EXPECT_NEAR(static_cast<double>(held) / static_cast<double>(datagrams), 0.05, 0.01);
  EXPECT_GT(outcome.overtaken, held / 2);
}

TEST(LinkFaults, ASeedGivesTheSameScheduleAndAnotherSeedAnother) {
  const LinkFaults c = *parseLinkFaults("20,150,75,0,0");
  EXPECT_EQ(runSchedule(c, 11, 300).out, runSchedule(c, 11, 300).out);
  EXPECT_NE(runSchedule(c, 11, 300).out, runSchedule(c, 12, 300).out);
}

TEST(LinkTally, CountsBothWaysAndKeepsTheLongestSilenceBetweenDatagramsOut) {
  LinkTally tally;
  for (int i = 0; i < 5; ++i) tally.cameIn();
  for (const int at : {0, 10, 250, 260}) tally.wentOut(kStart + milliseconds{at});
  EXPECT_EQ(tally.in(), 5u);
  EXPECT_EQ(tally.out(), 4u);
  EXPECT_EQ(tally.longestGap(), milliseconds{240});
  LinkTally one;
  one.wentOut(kStart + milliseconds{500});
  EXPECT_EQ(one.longestGap(), Duration{});
  EXPECT_EQ(one.lossRate(), 0.0);
  EXPECT_EQ(one.meanDelay(), Duration{});
}

TEST(LinkTally, CountsTheLostAndTheMeanDelayOfThosePassed) {
  LinkTally tally;
  for (int i = 0; i < 8; ++i) tally.cameIn();
  tally.lost();
  tally.lost();
  for (const int delay : {100, 200, 300, 250, 150, 200}) tally.passes(milliseconds{delay});
  EXPECT_EQ(tally.lostCount(), 2u);
  EXPECT_DOUBLE_EQ(tally.lossRate(), 0.25);
  EXPECT_EQ(tally.meanDelay(), milliseconds{200});
}

}  // namespace
}  // namespace korva
