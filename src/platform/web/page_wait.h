// The page's one wait, as more than the game's own clock needs it: the network waits in it too,
// so that the canvas keeps up and a key, a picture or a message ends it alike.
#pragma once

#include <optional>

#include "platform/clock.h"

namespace korva {

class PageWait {
 public:
  virtual ~PageWait() = default;
  // The page's clock.
  virtual Instant now() = 0;
  // Lets the browser run until the page wakes the game or the deadline passes (none: only a
  // wake). May return early: callers look again at what they wait for.
  virtual void yieldUntil(std::optional<Instant> deadline) = 0;
};

}  // namespace korva
