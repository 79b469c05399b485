// Real time without a window: the system's monotonic clock and a plain sleep, for headless runs
// that must keep real pace, such as a network session with nobody watching.
#pragma once

#include <chrono>
#include <thread>

#include "platform/clock.h"

namespace korva {

class SteadyClock final : public Clock {
 public:
  Instant now() override {
    return std::chrono::time_point_cast<Duration>(std::chrono::steady_clock::now());
  }
  void sleepUntil(Instant deadline) override { std::this_thread::sleep_until(deadline); }
};

}  // namespace korva
