// Waiting for the screen to catch up: a picture that must be seen, such as one value of a
// count-up or one grey of a fade, is held until the screen has shown it.
#pragma once

namespace korva {

class Presentation {
 public:
  virtual ~Presentation() = default;
  // Returns once the picture as it stands now has been shown at least once: at once where
  // showing is immediate (headless), at the next display refresh in a window.
  virtual void waitUntilShown() = 0;
};

}  // namespace korva
