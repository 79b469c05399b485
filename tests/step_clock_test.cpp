// The eased beat of a network round's steps: steady when together, drawn out a little when
// ahead, going on from where it is when held up, and then drawn in a little until it is back on
// the agreed beat, never by a burst.
#include "net/step_clock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace korva {
namespace {

using namespace std::chrono_literals;

const Instant kStart = Instant{} + 1s;
constexpr Duration kPeriod = 10ms;

struct Ahead {
  std::string name;
  Duration ahead;
  double stretch;
};

TEST(StepClock, AMachineAheadDrawsItsStepsOutByHowFarItIsAhead) {
  const std::vector<Ahead> cases = {
      {"behind", -30ms, 0},
      {"together", 0ms, 0},
      {"within the steady band", StepClock::kSteadyWithin, 0},
      {"half the span past the band", StepClock::kSteadyWithin + StepClock::kEaseSpan / 2,
       StepClock::kMostStretch / 2},
      {"the whole span past the band", StepClock::kSteadyWithin + StepClock::kEaseSpan,
       StepClock::kMostStretch},
      {"far ahead", 10s, StepClock::kMostStretch},
  };
  for (const auto& [name, ahead, stretch] : cases) {
    StepClock beat(kStart, kPeriod);
    beat.stepped(kStart, ahead);
    EXPECT_NEAR(beat.stretch(), stretch, 1e-9) << name;
    const double next = std::chrono::duration<double>(beat.nextStep() - kStart).count();
    EXPECT_NEAR(next, 0.010 * (1 + stretch), 1e-9) << name;
  }
}

TEST(StepClock, StepsOnTimeKeepAbsoluteDeadlines) {
  StepClock beat(kStart, kPeriod);
  // Each step played a little late but within the allowance: the beat does not drift.
  for (int step = 0; step < 100; ++step) {
    EXPECT_EQ(beat.nextStep(), kStart + kPeriod * step);
    beat.stepped(beat.nextStep() + 1ms, 0ms);
  }
  EXPECT_EQ(beat.lateness(beat.nextStep()), 1ms);
}

TEST(StepClock, AHeldUpBeatGoesOnFromNowAndSaysHowLateItIs) {
  StepClock beat(kStart, kPeriod);
  beat.stepped(kStart, 0ms);
  // The next step was due at 10 ms; at 70 ms it is 60 ms overdue.
  EXPECT_EQ(beat.lateness(kStart + 70ms), 60ms);
  beat.stepped(kStart + 70ms, 0ms);
  // No burst of steps to make up the time: the one after comes a period later, drawn in by the
  // most a step may be.
  EXPECT_EQ(beat.nextStep(), kStart + 70ms + 9ms);
  EXPECT_NEAR(beat.stretch(), -StepClock::kMostStretch, 1e-9);
  EXPECT_EQ(beat.lateness(kStart + 70ms), 60ms);
}

// A hold-up longer than a pause's threshold is not won back: the beat starts again after it, at
// its nominal pace; a shorter one is won back as ever.
TEST(StepClock, APauseIsNotWonBack) {
  struct Case {
    const char* name;
    Duration heldUp;
    Duration latenessAfter;
  };
  const Case cases[] = {
      {"a long wait", StepClock::kPauseLongerThan, StepClock::kPauseLongerThan},
      {"a pause of 5 s", 5s, 0ms},
      {"a pause just past the threshold", StepClock::kPauseLongerThan + 1ms, 0ms},
  };
  for (const Case& c : cases) {
    StepClock beat(kStart, kPeriod);
    for (int step = 0; step < 10; ++step) beat.stepped(beat.nextStep(), 0ms);
    const Instant resumed = beat.nextStep() + c.heldUp;
    beat.stepped(resumed, 0ms);
    EXPECT_EQ(beat.lateness(resumed), c.latenessAfter) << c.name;
    if (c.latenessAfter == 0ms) {
      EXPECT_EQ(beat.nextStep(), resumed + kPeriod) << c.name << ": at the nominal pace";
      EXPECT_EQ(beat.stretch(), 0) << c.name;
    }
  }
}

TEST(StepClock, ABeatBehindWinsItsTimeBackLittleByLittleUnlessOthersAreSlower) {
  struct Case {
    const char* name;
    Duration ahead;  // of the slowest other, told at every step
    bool winsBack;
  };
  const Case cases[] = {
      {"together with the slowest", 0ms, true},
      {"the slowest itself", -40ms, true},
      {"ahead of a slower machine", 20ms, false},
  };
  for (const Case& c : cases) {
    StepClock beat(kStart, kPeriod);
    beat.stepped(kStart, 0ms);
    beat.stepped(kStart + 70ms, c.ahead);  // held up 60 ms
    Duration shortest = 1h;
    long steps = 0;
    for (; steps < 2000 && beat.lateness(beat.nextStep()) > 10ms; ++steps) {
      const Instant at = beat.nextStep();
      beat.stepped(at, c.ahead);
      shortest = std::min(shortest, beat.nextStep() - at);
    }
    if (!c.winsBack) {
      EXPECT_EQ(steps, 2000) << c.name;
      EXPECT_GT(beat.stretch(), 0) << c.name;
      continue;
    }
    // Never faster than the most a step may be drawn in, so 50 ms take at least 50 steps; nearer
    // the beat the steps are drawn in less.
    EXPECT_GE(shortest, 9ms) << c.name;
    EXPECT_GE(steps, 50) << c.name;
    EXPECT_LE(steps, 200) << c.name;
    // It comes to the beat without passing it.
    for (int step = 0; step < 1000; ++step) {
      beat.stepped(beat.nextStep(), c.ahead);
      ASSERT_GE(beat.lateness(beat.nextStep()), 0ms) << c.name;
    }
    EXPECT_LE(beat.lateness(beat.nextStep()), StepClock::kSteadyWithin) << c.name;
  }
}

}  // namespace
}  // namespace korva
