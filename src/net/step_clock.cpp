// The eased beat.
#include "net/step_clock.h"

#include <algorithm>

namespace korva {
namespace {

// The share of the most stretch for being `by` past the steady band.
double easing(Duration by) {
  if (by <= StepClock::kSteadyWithin) return 0;
  const double share = std::chrono::duration<double>(by - StepClock::kSteadyWithin) /
                       std::chrono::duration<double>(StepClock::kEaseSpan);
  return std::min(1.0, share) * StepClock::kMostStretch;
}

}  // namespace

StepClock::StepClock(Instant firstStep, Duration period)
    : first_(firstStep), period_(period), next_(firstStep) {}

void StepClock::stepped(Instant now, Duration ahead) {
  if (now - next_ > kPauseLongerThan) first_ += now - next_;
  latenessAtStep_ = now - (first_ + period_ * steps_);
  ++steps_;
  stretch_ = easing(ahead);
  // Behind the agreed beat with nobody slower to wait for: the time a wait took is won back
  // little by little, so the round is not left longer by every wait of every machine.
  if (stretch_ == 0 && ahead <= kSteadyWithin) stretch_ = -easing(latenessAtStep_);
  const auto period = std::chrono::duration_cast<Duration>(period_ * (1.0 + stretch_));
  // Held up: the beat goes on from now rather than making up the lost steps in a burst.
  next_ = now > next_ + kLateWithin ? now + period : next_ + period;
}

Duration StepClock::lateness(Instant now) const {
  const Duration overdue = now - (first_ + period_ * steps_);
  return std::max(latenessAtStep_, overdue);
}

}  // namespace korva
