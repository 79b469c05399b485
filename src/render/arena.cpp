// Painting the arena: floor, grid, walls rising with a tone sweep, white wall tops, labels.
#include "render/arena.h"

#include <array>
#include <string_view>

#include "round/arena_geometry.h"
#include "session/game_state.h"

namespace korva {

namespace {

constexpr int kFloorColour = 11;
constexpr int kGridSideColour = 13;
constexpr int kGridCentreColour = 12;
constexpr int kWallFaceColour = 6;

constexpr int kGridLast = kGridSize - 1;
constexpr int kGridSpacing = 16;
// Lines at 0, 16, ..., 304: none at the far side's 319.
constexpr int kGridLinesEachWay = kGridSize / kGridSpacing;

// Each wall level sounds one tone, each a step higher, so the sweep rises with the walls.
constexpr int kLowestWallToneHz = 40;
constexpr int kWallToneStepHz = 40;
// One length for every tone of the sweep, in clock ticks; the tone generator makes each level
// wait for the tone before it, which is what lets the player watch the walls go up.
constexpr double kWallToneTicks = 0.1;

// Exactly 8 characters each, so the colons line up in column 8 and the readouts beside them.
constexpr std::array<std::string_view, kRiderCount> kRiderLabels{
    "  BLUE :",
    " GREEN :",
    "   RED :",
    "YELLOW :",
};

void drawLine(Display& display, ScreenPoint from, ScreenPoint to, int colour) {
  display.drawLine(from.x, from.y, to.x, to.y, colour);
}

// The floor line at grid X, near end last; a value just off the grid draws just off the floor.
void floorLineAtX(Display& display, int gridX, int colour) {
  drawLine(display, toScreen(gridX, 0, 0), toScreen(gridX, kGridLast, 0), colour);
}

// The floor line at grid Y, from X = 0 on the right to X = 319 on the left.
void floorLineAtY(Display& display, int gridY, int colour) {
  drawLine(display, toScreen(0, gridY, 0), toScreen(kGridLast, gridY, 0), colour);
}

// The box's outline at one height: far, right, left and near edge.
void outlineAtHeight(Display& display, int height, int colour) {
  const ScreenPoint farRight = toScreen(0, 0, height);
  const ScreenPoint farLeft = toScreen(kGridLast, 0, height);
  const ScreenPoint nearRight = toScreen(0, kGridLast, height);
  const ScreenPoint nearLeft = toScreen(kGridLast, kGridLast, height);
  drawLine(display, farRight, farLeft, colour);
  drawLine(display, nearRight, farRight, colour);
  drawLine(display, nearLeft, farLeft, colour);
  drawLine(display, nearRight, nearLeft, colour);
}

}  // namespace

void drawArena(Display& display, ToneGenerator& tones) {
  for (int gridX = 0; gridX < kGridSize; ++gridX) floorLineAtX(display, gridX, kFloorColour);

  // The side lines first, every centre line after them, so where two grid lines cross the
  // centre line of each shows through the side lines of the other.
  for (int line = 0; line < kGridLinesEachWay; ++line) {
    const int at = line * kGridSpacing;
    floorLineAtX(display, at + 1, kGridSideColour);
    floorLineAtX(display, at - 1, kGridSideColour);
    floorLineAtY(display, at + 1, kGridSideColour);
    floorLineAtY(display, at - 1, kGridSideColour);
  }
  for (int line = 0; line < kGridLinesEachWay; ++line) {
    const int at = line * kGridSpacing;
    floorLineAtX(display, at, kGridCentreColour);
    floorLineAtY(display, at, kGridCentreColour);
  }

  // Outlines one pixel apart from the floor up to the riding plane fill the four wall faces.
  for (int height = 0; height <= kWallHeight; ++height) {
    outlineAtHeight(display, height, kWallFaceColour);
    tones.playTone(kLowestWallToneHz + kWallToneStepHz * height, kWallToneTicks);
  }

  // The deadly boundary of the riding plane.
  outlineAtHeight(display, kWallHeight, kWallTopColour);

  for (int rider = 1; rider <= kRiderCount; ++rider) {
    display.setTextPosition(2 * rider, 1);
    display.setTextColour(rider);
    display.printText(kRiderLabels[static_cast<std::size_t>(rider - 1)], TextEnding::NewLine);
  }
}

}  // namespace korva
