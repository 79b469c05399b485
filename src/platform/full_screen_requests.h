// Alt+Enter as the window system can bear it. Switching between window and full screen blocks
// for a while inside the window system, so requests are gathered: the window is switched to the
// state asked for last, at once after a quiet spell, otherwise at most once per kLeastGap. A
// burst of presses at machine speed then costs a switch or two, not one per press.
#pragma once

#include <chrono>
#include <optional>

#include "platform/clock.h"

namespace korva {

class FullScreenRequests {
 public:
  static constexpr Duration kLeastGap = std::chrono::milliseconds{500};

  explicit FullScreenRequests(bool fullScreen) : wanted_(fullScreen), shown_(fullScreen) {}

  // One press of Alt+Enter: asks for the other state than the one asked for last.
  void toggle() { wanted_ = !wanted_; }
  bool wanted() const { return wanted_; }
  bool shown() const { return shown_; }
  // When the window is next due to be switched; nothing while it shows what was asked for.
  std::optional<Instant> nextSwitch() const;
  // The window now shows `fullScreen`, the state asked for or the one the window system
  // allowed instead, from `at`, the moment the switch was over; that is now what is wanted.
  void switched(bool fullScreen, Instant at);

 private:
  bool wanted_;
  bool shown_;
  std::optional<Instant> lastSwitch_;
};

}  // namespace korva
