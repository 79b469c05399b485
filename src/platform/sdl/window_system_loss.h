// The window system lost under the game: the X server gone, or the game's connection to it killed
// from outside (xkill, xdotool windowkill). Xlib's own answer is a message of several lines and
// exit(1) from inside whichever call noticed, which loses the round under way and its recording;
// here the loss is noted, the call returns, and the window's next look at its events ends the
// game as a stop does, after one line saying why.
#pragma once

#include <SDL.h>

#include <optional>
#include <string>

namespace korva {

class WindowSystemLoss {
 public:
  // Watches the connection `window` is shown through, where it is an X one; nothing otherwise.
  explicit WindowSystemLoss(SDL_Window* window);
  // Hands the losses back to Xlib: the connection is closed by then.
  ~WindowSystemLoss();
  WindowSystemLoss(const WindowSystemLoss&) = delete;
  WindowSystemLoss& operator=(const WindowSystemLoss&) = delete;

  // What a player reads once the connection is gone ("lost the window: ..."); nothing while it
  // holds.
  std::optional<std::string> lost() const;
  // Ends the program as the window's close does, with status 1 after the line saying why, once
  // the connection is gone; nothing while it holds.
  void stopIfLost() const;
};

// Whether a watched connection broke: SDL's own teardown of the window would then wait for ever
// for the window system's answers (the window unmapped, the display closed), so the window and
// SDL's video are left to the program's end instead.
bool windowSystemLost();

}  // namespace korva
