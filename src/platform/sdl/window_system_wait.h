// Waiting on the window system's own connection, to the nanosecond: SDL's event wait counts in
// whole milliseconds, so a wait for a deadline between two of them woke early and slept again.
#pragma once

#include <SDL.h>

#include "platform/clock.h"

namespace korva {

class WindowSystemWait {
 public:
  // The connection `window` is shown through, where it is one to wait on (X11); none otherwise.
  explicit WindowSystemWait(SDL_Window* window);

  bool available() const { return connection_ >= 0; }
  // Returns when the window system sends something or the deadline comes, whichever is first.
  void until(Instant deadline) const;

 private:
  int connection_ = -1;
};

}  // namespace korva
