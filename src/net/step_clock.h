// The beat of a network round's steps. It starts at the agreed moment and keeps the game's step
// rate on absolute deadlines; a machine that finds itself ahead of the slowest other eases its
// beat a little until they are together again, and one that fell behind (it had to wait) goes
// on from where it is. No step is ever hurried and none is skipped: the machines come together
// by easing, never by jumps.
#pragma once

#include "platform/clock.h"

namespace korva {

class StepClock {
 public:
  // Ahead by less than this, the beat is left alone.
  static constexpr Duration kSteadyWithin = std::chrono::milliseconds{2};
  // Ahead by this much or more, each step is drawn out by the most it may be.
  static constexpr Duration kEaseSpan = std::chrono::milliseconds{50};
  static constexpr double kMostStretch = 0.10;
  // A step played later than this after its deadline means the beat was held up.
  static constexpr Duration kLateWithin = std::chrono::milliseconds{2};

  StepClock(Instant firstStep, Duration period);

  Instant nextStep() const { return next_; }
  // Told after each step, played at `now`, with how far this machine's steps are ahead of the
  // slowest other machine's (negative when behind): sets the next step's deadline.
  void stepped(Instant now, Duration ahead);
  // How far the steps are behind their nominal pace from the first step: at the last step
  // played, or more while the next is overdue.
  Duration lateness(Instant now) const;
  // The part by which the last step's beat was drawn out.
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
