// The platform-free services under the backends: tone queueing, step pacing, the key queue,
// colour widening and chance.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "platform/chance.h"
#include "platform/frame_conversion.h"
#include "platform/headless/virtual_clock.h"
#include "platform/keyboard.h"
#include "platform/step_pacer.h"
#include "platform/tone_generator.h"

namespace korva {
namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;
using std::chrono::nanoseconds;

struct StartedTone {
  int frequencyHz;
  Duration length;
  Duration at;       // when the output was told, on the clock
  Duration meantAt;  // when the tone is meant to begin
};

class RecordingOutput final : public ToneOutput {
 public:
  explicit RecordingOutput(Clock& clock) : clock_(clock) {}
  void startTone(int frequencyHz, Instant start, Duration length) override {
    started.push_back({frequencyHz, length, clock_.now() - Instant{}, start - Instant{}});
  }
  std::vector<StartedTone> started;

 private:
  Clock& clock_;
};

TEST(ToneQueueTest, EachToneWaitsForThePreviousOneToEnd) {
  VirtualClock clock;
  RecordingOutput output(clock);
  QueuedToneGenerator tones(clock, output);

  tones.playTone(40, 18.2);  // one second
  tones.playTone(80, 9.1);   // asked for at once: starts when the first ends
  clock.advance(milliseconds{2000});
  tones.playTone(120, 1.82);  // asked for long after: starts at once

  ASSERT_EQ(output.started.size(), 3u);
  EXPECT_EQ(output.started[0].at, Duration{0});
  EXPECT_EQ(output.started[0].length, milliseconds{1000});
  EXPECT_EQ(output.started[1].at, milliseconds{1000});
  EXPECT_EQ(output.started[1].length, milliseconds{500});
  EXPECT_EQ(output.started[2].at, milliseconds{3000});
  EXPECT_EQ(output.started[2].length, milliseconds{100});
}

// A clock whose sleeps return late, as a busy thread's do.
class LateWakingClock final : public Clock {
 public:
  explicit LateWakingClock(Duration lateBy) : lateBy_(lateBy) {}
  Instant now() override { return now_; }
  void sleepUntil(Instant deadline) override { now_ = std::max(now_, deadline) + lateBy_; }

 private:
  Duration lateBy_;
  Instant now_{};
};

// However late the wait returns, a tone that waited begins where the previous one ends, so a
// row of tones keeps its length instead of gathering every late wake-up.
TEST(ToneQueueTest, AToneThatWaitedBeginsExactlyAtThePreviousEnd) {
  LateWakingClock clock{microseconds{700}};
  RecordingOutput output(clock);
  QueuedToneGenerator tones(clock, output);
  for (int i = 0; i < 5; ++i) tones.playTone(1000, 1.82);  // 100 ms each

  ASSERT_EQ(output.started.size(), 5u);
  for (std::size_t i = 0; i < output.started.size(); ++i) {
    EXPECT_EQ(output.started[i].meantAt, milliseconds{100} * static_cast<int>(i)) << "tone " << i;
  }
  EXPECT_EQ(output.started[4].at, milliseconds{400} + microseconds{700})
      << "the output hears of it when the wait returns";
}

TEST(ToneQueueTest, ARequestReturnsAtOnceWhileNothingSounds) {
  VirtualClock clock;
  RecordingOutput output(clock);
  QueuedToneGenerator tones(clock, output);
  tones.playTone(1000, 0.1);
  EXPECT_EQ(clock.now(), Instant{});
  EXPECT_EQ(clock.sleeps(), 0);
}

TEST(StepPacerTest, KeepsAbsoluteDeadlinesWhenStepsTakeTime) {
  VirtualClock clock;
  StepPacer pacer(clock, milliseconds{10});
  for (int step = 1; step <= 100; ++step) {
    clock.advance(milliseconds{3});  // the work of a step
    pacer.waitForNextStep();
    ASSERT_EQ(clock.now() - Instant{}, milliseconds{10} * step) << "step " << step;
  }
}

TEST(StepPacerTest, CatchesUpAShortDelayButRestartsAfterALongStall) {
  VirtualClock clock;
  StepPacer pacer(clock, milliseconds{10});
  clock.advance(milliseconds{25});  // two and a half steps late
  pacer.waitForNextStep();          // due at 10: already past, no sleep needed
  pacer.waitForNextStep();          // due at 20: past
  pacer.waitForNextStep();          // due at 30
  EXPECT_EQ(clock.now() - Instant{}, milliseconds{30});

  clock.advance(milliseconds{500});  // a long stall
  pacer.waitForNextStep();
  const Instant restarted = clock.now();
  pacer.waitForNextStep();
  EXPECT_EQ(clock.now() - restarted, milliseconds{10}) << "no burst of fifty steps";
}

// The beat makes up for a stall of up to kMaxCatchUpSteps beats at once, and starts afresh from
// a longer one rather than firing a burst.
TEST(StepPacerTest, CatchesUpExactlyToItsLimitAndRestartsOnePastIt) {
  constexpr Duration kPeriod = milliseconds{10};
  constexpr Duration kLimit = kPeriod * StepPacer::kMaxCatchUpSteps;
  struct Case {
    const char* name;
    Duration stall;   // how late the first beat is asked for, past its due moment
    int beatsAtOnce;  // beats that return without any time passing
  };
  const Case cases[] = {
      {"a short stall", kPeriod, 2},
      {"exactly the limit", kLimit, StepPacer::kMaxCatchUpSteps + 1},
      {"one past the limit", kLimit + nanoseconds{1}, 1},
      {"one beat past the limit", kLimit + kPeriod, 1},
  };
  for (const Case& c : cases) {
    VirtualClock clock;
    StepPacer pacer(clock, kPeriod);
    clock.advance(kPeriod + c.stall);
    const Instant stalledUntil = clock.now();
    int atOnce = 0;
    for (int beat = 0; beat < 10 && clock.now() == stalledUntil; ++beat) {
      pacer.waitForNextStep();
      if (clock.now() == stalledUntil) ++atOnce;
    }
    EXPECT_EQ(atOnce, c.beatsAtOnce) << c.name;
    const Instant afterwards = clock.now();
    pacer.waitForNextStep();
    EXPECT_EQ(clock.now() - afterwards, kPeriod) << c.name << ": back on the beat";
  }
}

TEST(FrameConversionTest, SixBitChannelsWidenToTheWholeEightBitScale) {
  const std::pair<int, std::uint32_t> cases[] = {{0, 0}, {42, 170}, {63, 255}};
  for (const auto& [level, widened] : cases) EXPECT_EQ(widenChannel(level), widened) << level;
}

TEST(KeyQueueTest, OldestFirstAndBounded) {
  KeyQueue queue;
  EXPECT_EQ(queue.pop(), "");
  queue.push("w");
  queue.push(keys::kUp);
  EXPECT_EQ(queue.pop(), "w");
  EXPECT_EQ(queue.pop(), keys::kUp);
  EXPECT_TRUE(queue.empty());

  for (std::size_t i = 0; i < KeyQueue::kCapacity + 10; ++i) queue.push(std::to_string(i));
  EXPECT_EQ(queue.size(), KeyQueue::kCapacity);
  EXPECT_EQ(queue.pop(), "0") << "the keys typed first are the ones kept";
}

// A full buffer drops new keys, but never Escape: it goes in last, in place of the oldest key that
// is not Escape, and every other key keeps its order.
TEST(KeyQueueTest, EscapeIsNeverDropped) {
  const auto fill = [](KeyQueue& queue, const std::vector<std::string>& keys) {
    for (const std::string& key : keys) queue.push(key);
  };
  const auto drain = [](KeyQueue& queue) {
    std::vector<std::string> keys;
    while (!queue.empty()) keys.push_back(queue.pop());
    return keys;
  };
  std::vector<std::string> steering;
  for (std::size_t i = 0; i < KeyQueue::kCapacity; ++i) steering.push_back(i % 2 ? "w" : "s");

  {
    KeyQueue queue;
    fill(queue, steering);
    queue.push(keys::kEscape);
    queue.push("a");  // past the limit, and no Escape: dropped
    std::vector<std::string> expected(steering.begin() + 1, steering.end());
    expected.push_back(keys::kEscape);
    EXPECT_EQ(drain(queue), expected) << "full of steering keys";
  }
  {
    KeyQueue queue;
    std::vector<std::string> keys = steering;
    keys[0] = keys::kEscape;
    keys[1] = keys::kEscape;
    fill(queue, keys);
    queue.push(keys::kEscape);
    std::vector<std::string> expected = {keys::kEscape, keys::kEscape};
    expected.insert(expected.end(), keys.begin() + 3, keys.end());
    expected.push_back(keys::kEscape);
    EXPECT_EQ(drain(queue), expected) << "Escapes at the front stay; the oldest other key goes";
  }
  {
    KeyQueue queue;
    fill(queue, std::vector<std::string>(KeyQueue::kCapacity, keys::kEscape));
    queue.push(keys::kEscape);
    EXPECT_EQ(queue.size(), KeyQueue::kCapacity) << "full of Escapes: nothing to give way";
  }
}

TEST(ChanceTest, NumbersStayInTheHalfOpenUnitRange) {
  RandomGenerator generator;
  SeededChance chance(generator);
  chance.seedFromClock();
  for (int i = 0; i < 10000; ++i) {
    const double r = chance.randomUnit();
    ASSERT_GE(r, 0.0);
    ASSERT_LT(r, 1.0);
  }
  const double seconds = secondsSinceMidnight();
  EXPECT_GE(seconds, 0.0);
  EXPECT_LT(seconds, 86400.0);
}

}  // namespace
}  // namespace korva
