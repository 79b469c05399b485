// A fixed-rate beat on absolute deadlines, so a long run does not drift. A late beat is made up
// at once, but never more than a few at a time: after a long stall the beat starts afresh.
#pragma once

#include "platform/clock.h"

namespace korva {

class StepPacer {
 public:
  static constexpr int kMaxCatchUpSteps = 4;

  StepPacer(Clock& clock, Duration period);
  // Sleeps until the next beat is due.
  void waitForNextStep();

 private:
  Clock& clock_;
  Duration period_;
  Instant next_;
};

}  // namespace korva
