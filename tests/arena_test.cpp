// The arena picture read back from the framebuffer, and the tone sweep of the rising walls.
#include "render/arena.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "core/arena_geometry.h"
#include "platform/font.h"
#include "support/headless_game.h"

namespace korva {
namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;

// One arena, drawn as a round starts it: the 640 x 480 mode, a cleared screen.
const Display& arena() {
  static HeadlessGame headless;
  static const bool drawn = [] {
    headless.display.setMode(DisplayMode::Graphics640x480);
    drawArena(headless.display, headless.tones);
    return true;
  }();
  (void)drawn;
  return headless.display;
}

void forEachPixel(const std::function<void(int, int)>& visit) {
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) visit(x, y);
  }
}

struct GridPosition {
  int x;
  int y;
};

// The grid position whose floor point (height 0) is drawn at screen (sx, sy), if any.
std::optional<GridPosition> floorPositionAt(int sx, int sy) {
  const int y = sy - kWallHeight;
  const int x = 639 - sx - y;
  if (x < 0 || x >= kGridSize || y < 0 || y >= kGridSize) return std::nullopt;
  return GridPosition{x, y};
}

// The four wall faces, 33 pixels high, as the arena's outline describes them.
bool onWallFace(int x, int y) {
  const bool far = x >= 320 && x <= 639 && y >= 0 && y <= 32;
  const bool near = x >= 1 && x <= 320 && y >= 319 && y <= 351;
  const bool right = x >= 320 && x <= 639 && y >= 639 - x && y <= 671 - x;
  const bool left = x >= 1 && x <= 320 && y >= 320 - x && y <= 352 - x;
  return far || near || right || left;
}

// The edges of the riding plane: y = 0, y = 319 and the two slanted sides.
bool onWallTop(int x, int y) {
  const bool farEdge = y == 0 && x >= 320 && x <= 639;
  const bool rightEdge = x + y == 639 && x >= 320 && x <= 639;
  const bool leftEdge = x + y == 320 && x >= 1 && x <= 320;
  const bool nearEdge = y == 319 && x >= 1 && x <= 320;
  return farEdge || rightEdge || leftEdge || nearEdge;
}

// Grid lines lie at 0, 16, ..., 304 with side lines one either side; none at 319.
bool onCentreLine(int at) {
  return at % 16 == 0 && at <= 304;
}
bool onSideLine(int at) {
  return (at % 16 == 1 && at <= 305) || (at % 16 == 15 && at <= 303);
}

// The foot of the right wall, one pixel beyond the floor: the outer side line of X = 0.
bool onOuterSideLine(int x, int y) {
  return x + y == 672 && x >= 321 && x <= 639;
}

struct Label {
  int row;
  std::string_view text;
  int colour;
};
constexpr std::array<Label, 4> kLabels{{
    {2, "  BLUE :", 1},
    {4, " GREEN :", 2},
    {6, "   RED :", 3},
    {8, "YELLOW :", 4},
}};

// The label pixel at (x, y), or nothing outside the labels' cells.
std::optional<int> labelPixel(int x, int y) {
  for (const Label& label : kLabels) {
    const int top = (label.row - 1) * 16;
    if (y < top || y >= top + 16 || x >= static_cast<int>(label.text.size()) * 8) continue;
    const auto code = static_cast<std::uint8_t>(label.text[static_cast<std::size_t>(x / 8)]);
    const std::uint8_t bits = cp437Font()[code][static_cast<std::size_t>(y - top)];
    return (bits & (0x80 >> (x % 8))) ? label.colour : 0;
  }
  return std::nullopt;
}

// The whole picture from the rules: floor and grid, the stray side line, the walls over
// them, the white tops over the walls, and the labels last.
int expectedPixel(int x, int y) {
  if (const auto label = labelPixel(x, y)) return *label;
  if (onWallTop(x, y)) return 5;
  if (onWallFace(x, y)) return 6;
  if (const auto floor = floorPositionAt(x, y)) {
    if (onCentreLine(floor->x) || onCentreLine(floor->y)) return 12;
    if (onSideLine(floor->x) || onSideLine(floor->y)) return 13;
    return 11;
  }
  if (onOuterSideLine(x, y)) return 13;
  return 0;
}

// Every pixel, the floor's extent included: a floor or grid colour anywhere the rules put none
// fails here with its place.
TEST(Arena, PictureIsTheOneTheRulesDescribe) {
  const Display& display = arena();
  int wrong = 0;
  forEachPixel([&](int x, int y) {
    const int expected = expectedPixel(x, y);
    if (display.frame.getPixel(x, y) != expected && ++wrong <= 10) {
      ADD_FAILURE() << "(" << x << ", " << y << ") shows " << display.frame.getPixel(x, y)
                    << ", expected " << expected;
    }
  });
  EXPECT_EQ(wrong, 0);
}

TEST(Arena, BoundaryOfTheRidingPlaneIsDeadlyAndItsInsidePassable) {
  const Display& display = arena();
  int boundary = 0;
  for (int y = 0; y < kGridSize; ++y) {
    for (int x = 0; x < kGridSize; ++x) {
      const ScreenPoint at = toScreen(x, y);
      const int colour = display.frame.getPixel(at.x, at.y);
      if (x == 0 || y == 0 || x == kGridSize - 1 || y == kGridSize - 1) {
        ++boundary;
        EXPECT_EQ(colour, 5) << "boundary (" << x << ", " << y << ")";
      } else {
        EXPECT_TRUE(colour == 6 || colour == 11 || colour == 12 || colour == 13)
            << "interior (" << x << ", " << y << ") shows " << colour;
      }
    }
  }
  // Four edges of kGridSize points, the corners shared.
  EXPECT_EQ(boundary, 4 * (kGridSize - 1));
}

TEST(Arena, OnlyDarkGreyOutsideTheFloorIsTheDiagonalAtTheRightWallsFoot) {
  const Display& display = arena();
  std::vector<std::pair<int, int>> outside;
  forEachPixel([&](int x, int y) {
    if (display.frame.getPixel(x, y) == 13 && !floorPositionAt(x, y)) outside.emplace_back(x, y);
  });
  std::vector<std::pair<int, int>> diagonal;
  for (int step = 1; step <= 319; ++step) diagonal.emplace_back(640 - step, 32 + step);
  std::sort(outside.begin(), outside.end());
  std::sort(diagonal.begin(), diagonal.end());
  EXPECT_EQ(outside, diagonal);
}

TEST(Arena, WallColoursCoverExactlyTheFourWallFaces) {
  const Display& display = arena();
  forEachPixel([&](int x, int y) {
    const int colour = display.frame.getPixel(x, y);
    EXPECT_EQ(colour == 5 || colour == 6, onWallFace(x, y)) << "(" << x << ", " << y << ")";
  });
}

TEST(Arena, LabelsFillTheirCellsInTheirRidersColours) {
  const Display& display = arena();
  for (const Label& label : kLabels) {
    const int top = (label.row - 1) * 16;
    for (int y = top; y < top + 16; ++y) {
      for (int x = 0; x < 64; ++x) {
        ASSERT_EQ(display.frame.getPixel(x, y), labelPixel(x, y).value())
            << label.text << " at (" << x << ", " << y << ")";
      }
    }
    // A label with no ink at all would match a blank font as well.
    int ink = 0;
    for (int y = top; y < top + 16; ++y) {
      for (int x = 0; x < 64; ++x) ink += display.frame.getPixel(x, y) == label.colour;
    }
    EXPECT_GT(ink, 0) << label.text;
  }
}

// Keeps each tone request with a look at the far and near walls at that moment.
class WatchingTones final : public ToneGenerator {
 public:
  explicit WatchingTones(const Display& display) : display_(display) {}
  void playTone(int frequencyHz, double ticks) override {
    // The highest level of the far and near walls drawn so far, seen at one column each.
    auto level = [&](int x, int floorY) {
      int drawn = -1;
      while (drawn < kWallHeight && display_.frame.getPixel(x, floorY - drawn - 1) == 6) ++drawn;
      return drawn;
    };
    heard.push_back({frequencyHz, ticks, level(480, 32), level(160, 351)});
  }
  struct Heard {
    int frequencyHz;
    double ticks;
    int farLevel;
    int nearLevel;
  };
  std::vector<Heard> heard;

 private:
  const Display& display_;
};

TEST(Arena, EachWallLevelIsFollowedByItsToneRisingFrom40To1320Hz) {
  Display display;
  display.setMode(DisplayMode::Graphics640x480);
  WatchingTones tones{display};
  drawArena(display, tones);
  ASSERT_EQ(tones.heard.size(), 33u);
  for (int level = 0; level <= 32; ++level) {
    const auto& heard = tones.heard[static_cast<std::size_t>(level)];
    EXPECT_EQ(heard.frequencyHz, 40 + 40 * level);
    EXPECT_DOUBLE_EQ(heard.ticks, 0.1);
    // The level's lines are drawn before its tone, the next level's after it.
    EXPECT_EQ(heard.farLevel, level) << "far wall at tone " << level;
    EXPECT_EQ(heard.nearLevel, level) << "near wall at tone " << level;
  }
}

}  // namespace
}  // namespace korva
