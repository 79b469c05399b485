// The host's clock seen from a joining machine: the quickest answer tells the offset.
#include "net/clock_sync.h"

#include <gtest/gtest.h>

#include <chrono>

namespace korva {
namespace {

using namespace std::chrono_literals;

const Instant kT = Instant{} + 100s;

TEST(ClockSync, TheQuickestAnswerSetsTheOffset) {
  ClockSync sync;
  EXPECT_FALSE(sync.known());
  EXPECT_EQ(sync.offset(), 0ns);
  EXPECT_FALSE(sync.roundTrip());
  // The host is 5 s ahead. A slow answer, delayed 80 ms on the way back only, is off by 40 ms.
  sync.answer(kT, kT + 100ms, kT + 5s + 10ms);
  EXPECT_EQ(sync.offset(), 5s + 10ms - 50ms);
  // A quick, even one tells the truth, and stays the best once slower ones follow.
  sync.answer(kT + 1s, kT + 1s + 20ms, kT + 6s + 10ms);
  sync.answer(kT + 2s, kT + 2s + 300ms, kT + 7s + 10ms);
  EXPECT_EQ(sync.offset(), 5s);
  EXPECT_EQ(sync.roundTrip(), 20ms);
  EXPECT_EQ(sync.fromHost(kT + 9s), kT + 4s);
  EXPECT_EQ(sync.toHost(kT), kT + 5s);
}

TEST(ClockSync, TheSlowestAnswerKeptTellsHowLongATripMayTake) {
  ClockSync sync;
  EXPECT_FALSE(sync.slowRoundTrip());
  sync.answer(kT, kT + 30ms, kT + 1s);
  EXPECT_EQ(sync.slowRoundTrip(), 30ms);
  EXPECT_FALSE(sync.settled()) << "one answer tells little of the spread";
  sync.answer(kT + 1s, kT + 1s + 250ms, kT + 2s);
  sync.answer(kT + 2s, kT + 2s + 40ms, kT + 3s);
  EXPECT_EQ(sync.slowRoundTrip(), 250ms);
  EXPECT_EQ(sync.roundTrip(), 30ms);
  EXPECT_FALSE(sync.settled());
  sync.answer(kT + 3s, kT + 3s + 35ms, kT + 4s);
  EXPECT_TRUE(sync.settled());
  // A slow answer ages out like any other.
  for (std::size_t i = 0; i < ClockSync::kSamples; ++i) {
    const Instant sent = kT + 10s + 1s * static_cast<int>(i);
    sync.answer(sent, sent + 60ms, sent + 1s);
  }
  EXPECT_EQ(sync.slowRoundTrip(), 60ms);
}

TEST(ClockSync, TheMeanOfTheAnswersKeptIsTheUsualRoundTrip) {
  ClockSync sync;
  EXPECT_FALSE(sync.meanRoundTrip());
  for (const auto trip : {30ms, 250ms, 40ms, 80ms}) sync.answer(kT, kT + trip, kT + 1s);
  EXPECT_EQ(sync.meanRoundTrip(), 100ms);
  // Only the latest count: a full set of newer ones is all there is.
  for (std::size_t i = 0; i < ClockSync::kSamples; ++i) {
    const Instant sent = kT + 10s + 1s * static_cast<int>(i);
    sync.answer(sent, sent + (i % 2 == 0 ? 50ms : 70ms), sent + 1s);
  }
  EXPECT_EQ(sync.meanRoundTrip(), 60ms);
}

TEST(ClockSync, OldAnswersAgeOutAndImpossibleOnesAreIgnored) {
  ClockSync sync;
  sync.answer(kT, kT + 2ms, kT + 1s + 1ms);
  // An answer received before it was sent is no answer.
  sync.answer(kT + 10ms, kT, kT + 2s);
  EXPECT_EQ(sync.offset(), 1s);
  // The route changes: a full set of newer answers replaces the old best one.
  for (std::size_t i = 0; i < ClockSync::kSamples; ++i) {
    const Instant sent = kT + 1s * static_cast<int>(i + 1);
    sync.answer(sent, sent + 10ms, sent + 3s + 5ms);
  }
  EXPECT_EQ(sync.offset(), 3s);
  EXPECT_EQ(sync.roundTrip(), 10ms);
}

}  // namespace
}  // namespace korva
