// The eased beat of a network round's steps: steady when together, drawn out a little when
// ahead, never hurried, and going on from where it is when held up.
#include "net/step_clock.h"

#include <gtest/gtest.h>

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
  // No burst of steps to make up the time: the one after comes a whole period later.
  EXPECT_EQ(beat.nextStep(), kStart + 80ms);
  EXPECT_EQ(beat.lateness(kStart + 70ms), 60ms);
}

}  // namespace
}  // namespace korva
