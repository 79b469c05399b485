// Time as the game sees it: a monotonic now and a sleep to an absolute deadline. The real clock
// keeps the window alive while it sleeps; the test clock jumps straight to the deadline.
#pragma once

#include <chrono>

namespace korva {

using Duration = std::chrono::nanoseconds;
using Instant = std::chrono::time_point<std::chrono::steady_clock, Duration>;

class Clock {
 public:
  virtual ~Clock() = default;
  virtual Instant now() = 0;
  // Returns at the deadline, or at once when it has passed.
  virtual void sleepUntil(Instant deadline) = 0;
};

}  // namespace korva
