// Painting the arena: floor, grid, walls rising with a tone sweep, white wall tops, labels.
#include "render/arena.h"

#include <string>
#include <string_view>

#include "core/arena_geometry.h"
#include "core/colour_table.h"
#include "core/rider_table.h"
#include "platform/raster.h"

namespace korva {

namespace {

constexpr int kGridSpacing = 16;
// Lines at 0, 16, ..., 304: none at the far side's 319.
constexpr int kGridLinesEachWay = kGridSize / kGridSpacing;

// Each wall level sounds one tone, each a step higher, so the sweep rises with the walls.
constexpr int kLowestWallToneHz = 40;
constexpr int kWallToneStepHz = 40;
// One length for every tone of the sweep, in clock ticks; the tone generator makes each level
// wait for the tone before it, which is what lets the player watch the walls go up.
constexpr double kWallToneTicks = 0.1;

// The name right-aligned in six columns and a colon: exactly 8 characters each, so the colons
// line up in column 8 and the readouts beside them.
constexpr std::size_t kLabelNameWidth = 6;
std::string riderLabel(int rider) {
  const std::string_view name = riderName(rider);
  return std::string(kLabelNameWidth - name.size(), ' ') + std::string{name} + " :";
}

void drawLine(Framebuffer& frame, ScreenPoint from, ScreenPoint to, int colour) {
  korva::drawLine(frame, from.x, from.y, to.x, to.y, colour);
}

// The floor line at grid X, near end last; a value just off the grid draws just off the floor.
void floorLineAtX(Framebuffer& frame, int gridX, int colour) {
  drawLine(frame, toScreen(gridX, 0, 0), toScreen(gridX, kGridLast, 0), colour);
}

// The floor line at grid Y, from X = 0 on the right to X = 319 on the left.
void floorLineAtY(Framebuffer& frame, int gridY, int colour) {
  drawLine(frame, toScreen(0, gridY, 0), toScreen(kGridLast, gridY, 0), colour);
}

// The box's outline at one height: far, right, left and near edge.
void outlineAtHeight(Framebuffer& frame, int height, int colour) {
  const ScreenPoint farRight = toScreen(0, 0, height);
  const ScreenPoint farLeft = toScreen(kGridLast, 0, height);
  const ScreenPoint nearRight = toScreen(0, kGridLast, height);
  const ScreenPoint nearLeft = toScreen(kGridLast, kGridLast, height);
  drawLine(frame, farRight, farLeft, colour);
  drawLine(frame, nearRight, farRight, colour);
  drawLine(frame, nearLeft, farLeft, colour);
  drawLine(frame, nearRight, nearLeft, colour);
}

}  // namespace

void drawArena(Display& display, ToneGenerator& tones) {
  Framebuffer& frame = display.frame;
  for (int gridX = 0; gridX < kGridSize; ++gridX) floorLineAtX(frame, gridX, colour::kFloor);

  // The side lines first, every centre line after them, so where two grid lines cross the
  // centre line of each shows through the side lines of the other.
  for (int line = 0; line < kGridLinesEachWay; ++line) {
    const int at = line * kGridSpacing;
    floorLineAtX(frame, at + 1, colour::kGridSide);
    floorLineAtX(frame, at - 1, colour::kGridSide);
    floorLineAtY(frame, at + 1, colour::kGridSide);
    floorLineAtY(frame, at - 1, colour::kGridSide);
  }
  for (int line = 0; line < kGridLinesEachWay; ++line) {
    const int at = line * kGridSpacing;
    floorLineAtX(frame, at, colour::kGridCentre);
    floorLineAtY(frame, at, colour::kGridCentre);
  }

  // Outlines one pixel apart from the floor up to the riding plane fill the four wall faces.
  for (int height = 0; height <= kWallHeight; ++height) {
    outlineAtHeight(frame, height, colour::kGrey);
    tones.playTone(kLowestWallToneHz + kWallToneStepHz * height, kWallToneTicks);
  }

  // The deadly boundary of the riding plane.
  outlineAtHeight(frame, kWallHeight, colour::kWhite);

  for (int rider = 1; rider <= kRiderCount; ++rider) {
    display.text.setPosition(2 * rider, 1);
    display.text.setColour(riderColour(rider));
    display.text.print(riderLabel(rider), TextEnding::NewLine);
  }
}

}  // namespace korva
