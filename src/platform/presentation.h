// Waiting for the screen to catch up: a picture that must be seen, such as one value of a
// count-up or one grey of a fade, is held until the screen has shown it.
#pragma once

#include <string>

#include "platform/clock.h"

namespace korva {

class Presentation {
 public:
  virtual ~Presentation() = default;
  // Returns once the picture as it stands now has been shown at least once: at once where
  // showing is immediate (headless), at the next display refresh in a window.
  virtual void waitUntilShown() = 0;
  // A note of the machine's own, not the game's (such as a network link that has gone quiet),
  // shown over the picture where it is presented and never drawn into the framebuffer, whose
  // every pixel is the game's; empty takes it away. Where nothing is presented, nothing shows.
  virtual void showNote(const std::string& note) { (void)note; }
};

// Keeps the picture as it is until the deadline and until it has been shown, whichever is later.
inline void holdPicture(Clock& clock, Presentation& presentation, Instant deadline) {
  clock.sleepUntil(deadline);
  presentation.waitUntilShown();
}

}  // namespace korva
