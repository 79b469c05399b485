// The screen the game draws on: the framebuffer and the text grid on its pixels, which change
// modes together.
#pragma once

#include "platform/framebuffer.h"
#include "platform/text_grid.h"

namespace korva {

class Display {
 public:
  Display() = default;
  Display(const Display&) = delete;
  Display& operator=(const Display&) = delete;

  // A change of mode clears to index 0, loads the default palette and homes the text cursor;
  // selecting the mode already in force does nothing at all.
  void setMode(DisplayMode mode) {
    if (frame.setMode(mode)) text.reset();
  }
  // Every pixel to index 0 and the cursor home; the palette stays.
  void clearScreen() {
    frame.clear();
    text.home();
  }

  Framebuffer frame;
  TextGrid text{frame};
};

}  // namespace korva
