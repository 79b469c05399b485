// A clock for tests: time stands still until someone sleeps, and a sleep jumps to its deadline,
// so paced code runs unpaced and its timing can still be checked exactly.
#pragma once

#include <vector>

#include "platform/clock.h"

namespace korva {

class VirtualClock final : public Clock {
 public:
  Instant now() override { return now_; }
  void sleepUntil(Instant deadline) override {
    ++sleeps_;
    if (deadline > now_) now_ = deadline;
  }
  void advance(Duration length) { now_ += length; }
  long sleeps() const { return sleeps_; }

 private:
  Instant now_{};
  long sleeps_ = 0;
};

}  // namespace korva
