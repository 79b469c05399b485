// Where the game's picture goes in a window: the largest 4:3 rectangle the window holds,
// centred, with black bars on the other two sides. Both screen modes filled a 4:3 screen, so
// the rectangle is 4:3 whatever the mode; a window that is a whole multiple of 640 x 480 gets
// whole screen pixels per game pixel, and any other size is filled as far as it goes.
#pragma once

namespace korva {

struct PictureRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  friend bool operator==(const PictureRect&, const PictureRect&) = default;
};

// `windowWidth` x `windowHeight`: the window's drawable pixels as measured now. An empty window
// gets an empty rectangle.
PictureRect fitPicture(int windowWidth, int windowHeight);

}  // namespace korva
