// The fixed-rate beat.
#include "platform/step_pacer.h"

namespace korva {

StepPacer::StepPacer(Clock& clock, Duration period)
    : clock_(clock), period_(period), next_(clock.now()) {}

void StepPacer::waitForNextStep() {
  next_ += period_;
  const Instant now = clock_.now();
  if (now - next_ > period_ * kMaxCatchUpSteps) {
    // Too far behind to catch up without a visible burst: start the beat again from now.
    next_ = now;
    return;
  }
  clock_.sleepUntil(next_);
}

}  // namespace korva
