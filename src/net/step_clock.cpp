// The eased beat.
#include "net/step_clock.h"

#include <algorithm>

namespace korva {

StepClock::StepClock(Instant firstStep, Duration period)
    : first_(firstStep), period_(period), next_(firstStep) {}

void StepClock::stepped(Instant now, Duration ahead) {
  latenessAtStep_ = now - (first_ + period_ * steps_);
  ++steps_;
  stretch_ = 0;
  if (ahead > kSteadyWithin) {
    const double share = std::chrono::duration<double>(ahead - kSteadyWithin) /
                         std::chrono::duration<double>(kEaseSpan);
    stretch_ = std::min(kMostStretch, share * kMostStretch);
  }
  const auto period = std::chrono::duration_cast<Duration>(period_ * (1.0 + stretch_));
  // Held up: the beat goes on from now rather than making up the lost steps in a burst.
  next_ = now > next_ + kLateWithin ? now + period : next_ + period;
}

Duration StepClock::lateness(Instant now) const {
  const Duration overdue = now - (first_ + period_ * steps_);
  return std::max(latenessAtStep_, overdue);
}

}  // namespace korva
