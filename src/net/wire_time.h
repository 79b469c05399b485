// Times and durations as the messages carry them: instants in nanoseconds on the sender's
// clock, durations in microseconds within kMostLatenessUs.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>

#include "net/wire.h"
#include "platform/clock.h"

namespace korva {

inline std::int64_t wireTime(Instant instant) {
  return instant.time_since_epoch().count();
}
inline Instant instantOfWireTime(std::int64_t nanoseconds) {
  return Instant{Duration{nanoseconds}};
}
inline std::int32_t toWireMicroseconds(Duration duration) {
  const auto us = std::chrono::duration_cast<std::chrono::microseconds>(duration).count();
  return static_cast<std::int32_t>(std::clamp<long long>(us, -kMostLatenessUs, kMostLatenessUs));
}
// A round trip as messages carry it, no longer than the longest they may.
inline std::int32_t roundTripMicroseconds(Duration duration) {
  return std::clamp(toWireMicroseconds(duration), 0, kLongestRoundTripUs);
}
inline Duration fromWireMicroseconds(std::int32_t microseconds) {
  return std::chrono::microseconds{microseconds};
}

}  // namespace korva
