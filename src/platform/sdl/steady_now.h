// The clock the whole SDL backend keeps time on: the game's waits, the picture's refresh slots
// and the sound's tie between samples and moments all read this one.
#pragma once

#include <chrono>

#include "platform/clock.h"

namespace korva {

inline Instant steadyNow() {
  return std::chrono::time_point_cast<Duration>(std::chrono::steady_clock::now());
}

}  // namespace korva
