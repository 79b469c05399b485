// The gathering of full-screen requests.
#include "platform/full_screen_requests.h"

namespace korva {

// A wanted switch is due at once if none was made before, otherwise kLeastGap after the time last
// given to switched().
std::optional<Instant> FullScreenRequests::nextSwitch() const {
  if (wanted_ == shown_) return std::nullopt;
  if (!lastSwitch_) return Instant::min();
  return *lastSwitch_ + kLeastGap;
}

void FullScreenRequests::switched(bool fullScreen, Instant at) {
  wanted_ = fullScreen;
  shown_ = fullScreen;
  lastSwitch_ = at;
}

}  // namespace korva
