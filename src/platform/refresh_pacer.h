// Showing a changing picture at most once per display refresh: a change after a quiet spell is
// shown at once, and changes coming faster than the display can show wait for the next slot.
// Also what showing one is expected to cost, so that a wait with a deadline can keep it.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <optional>

#include "platform/clock.h"

namespace korva {

class RefreshPacer {
 public:
  // The expected cost is the least of the last few presents: a rare slow one (the first ones in
  // a new window are) must not hold back the rest.
  static constexpr std::size_t kCostsRemembered = 8;
  // Costs seen long ago say little, so the expectation halves for every this long without a
  // present, and is soon measured afresh.
  static constexpr Duration kCostHalfLife = std::chrono::milliseconds{250};

  explicit RefreshPacer(Duration interval) : interval_(interval) {}

  void setInterval(Duration interval) { interval_ = interval; }
  // When the picture may next be shown if it has `news`; nothing when it has none.
  std::optional<Instant> nextShow(bool news) const;
  bool due(Instant now, bool news) const;
  // A picture was shown: it began at `at` (the next may follow one refresh later) and took
  // `cost`.
  void shown(Instant at, Duration cost);
  // How long showing a picture is expected to take, as of `now`.
  Duration expectedCost(Instant now) const;

 private:
  Duration interval_;
  // Nothing before the first picture: that one is shown at once.
  std::optional<Instant> nextSlot_;
  std::array<Duration, kCostsRemembered> costs_{};
  std::size_t shows_ = 0;
  Instant lastShownEnd_{};
};

}  // namespace korva
