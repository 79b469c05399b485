// Waiting for the screen to catch up: a picture that must be seen, such as one value of a
// count-up or one grey of a fade, is held until the screen has shown it.
#pragma once

#include <string>
#include <vector>

#include "platform/clock.h"

namespace korva {

class Presentation {
 public:
  virtual ~Presentation() = default;
  // Returns once the picture as it stands now has been shown at least once: at once where
  // showing is immediate (headless), at the next display refresh in a window.
  virtual void waitUntilShown() = 0;
  // Notes of the machine's own, not the game's (a network link that has gone quiet, where a
  // replay stands), shown over the foot of the picture where it is presented, one line each
  // with the last lowest, and never drawn into the framebuffer, whose every pixel is the
  // game's; no lines take them away. Where nothing is presented, nothing shows.
  virtual void showNotes(const std::vector<std::string>& lines) { (void)lines; }
  // One line of note, or none for the empty text.
  void showNote(const std::string& note) {
    showNotes(note.empty() ? std::vector<std::string>{} : std::vector<std::string>{note});
  }
};

// Keeps the picture as it is until the deadline and until it has been shown, whichever is later.
inline void holdPicture(Clock& clock, Presentation& presentation, Instant deadline) {
  clock.sleepUntil(deadline);
  presentation.waitUntilShown();
}

}  // namespace korva
