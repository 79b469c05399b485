// The size the window system has really given a window. SDL reports the size it asked for: a
// full-screen window counts as the whole desktop even where no window manager carried the
// request out, and the window was left as it was.
#pragma once

#include <SDL.h>

#include <optional>

namespace korva {

struct WindowSize {
  int width = 0;
  int height = 0;
  friend bool operator==(const WindowSize&, const WindowSize&) = default;
};

// Asked of the X server directly; nothing where the window system cannot be asked (other
// window systems keep SDL's own figures right).
std::optional<WindowSize> windowSystemSize(SDL_Window* window);

}  // namespace korva
