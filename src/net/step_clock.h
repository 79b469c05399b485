// The beat of a network round's steps. It starts at the agreed moment and keeps the game's step
// rate on absolute deadlines. A machine that finds itself ahead of the slowest other eases its
// beat a little until they are together again; one behind the agreed beat (it had to wait, or
// heard of the round's start late) and not ahead of the others quickens its beat a little until
// it is back on it. None is skipped and none made up in a burst: the machines come together by
// easing, never by jumps, and a wait does not leave the round longer by all it took.
#pragma once

#include "platform/clock.h"

namespace korva {

class StepClock {
 public:
  // Ahead or behind by less than this, the beat is left alone.
  static constexpr Duration kSteadyWithin = std::chrono::milliseconds{2};
  // Ahead (or behind the agreed beat) by this much or more, each step is drawn out (or drawn in)
  // by the most it may be.
  static constexpr Duration kEaseSpan = std::chrono::milliseconds{50};
  static constexpr double kMostStretch = 0.10;
  // A step played later than this after its deadline means the beat was held up.
  static constexpr Duration kLateWithin = std::chrono::milliseconds{2};
  // A hold-up longer than this is a pause (the session waited for a machine): the beat begins
  // again after it, and the time it took is not won back.
  static constexpr Duration kPauseLongerThan = std::chrono::seconds{1};

  StepClock(Instant firstStep, Duration period);

  Instant nextStep() const { return next_; }
  // Told after each step, played at `now`, with how far this machine's steps are ahead of the
  // slowest other machine's (negative when behind): sets the next step's deadline.
  void stepped(Instant now, Duration ahead);
  // How far the steps are behind their nominal pace from the first step: at the last step
  // played, or more while the next is overdue.
  Duration lateness(Instant now) const;
  // The part by which the last step's beat was drawn out (negative: drawn in).
  double stretch() const { return stretch_; }

 private:
  Instant first_;
  Duration period_;
  Instant next_;
  long steps_ = 0;
  Duration latenessAtStep_{};
  double stretch_ = 0;
};

}  // namespace korva
