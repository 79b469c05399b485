// Lines and the bounded fill, exact to the pixel.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/display.h"
#include "platform/planar_image.h"
#include "platform/raster.h"
#include "support/pictures.h"

namespace korva {
namespace {

using namespace pictures;

using RasterTest = ScreenTest;

TEST_F(RasterTest, StraightAndDiagonalLinesAreExactAndClippedToTheScreen) {
  struct Case {
    const char* name;
    int x1, y1, x2, y2;
    int startX, startY, stepX, stepY, count;  // the pixels expected on the screen
  };
  const Case cases[] = {
      {"rightwards", 10, 20, 15, 20, 10, 20, 1, 0, 6},
      {"leftwards", 15, 20, 10, 20, 10, 20, 1, 0, 6},
      {"upwards", 7, 30, 7, 25, 7, 25, 0, 1, 6},
      {"downwards", 7, 25, 7, 30, 7, 25, 0, 1, 6},
      {"45 down right", 100, 100, 110, 110, 100, 100, 1, 1, 11},
      {"45 up left", 110, 110, 100, 100, 100, 100, 1, 1, 11},
      {"45 up right", 100, 110, 110, 100, 100, 110, 1, -1, 11},
      {"45 down left", 110, 100, 100, 110, 100, 110, 1, -1, 11},
      {"one point", 3, 3, 3, 3, 3, 3, 0, 0, 1},
      {"in from the right edge", 640, 32, 321, 351, 639, 33, -1, 1, 319},
      {"in from above left", -5, -5, 4, 4, 0, 0, 1, 1, 5},
      {"out at the bottom right", 630, 470, 650, 490, 630, 470, 1, 1, 10},
      {"wider than the screen", -10, 479, 700, 479, 0, 479, 1, 0, 640},
      {"wholly above", -10, -1, 700, -1, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    display.clearScreen();
    drawLine(display.frame, c.x1, c.y1, c.x2, c.y2, 13);
    Picture expected(640, 480, 0);
    for (int i = 0; i < c.count; ++i)
      expected.set(c.startX + i * c.stepX, c.startY + i * c.stepY, 13);
    EXPECT_TRUE(showsPicture(display.frame, expected)) << c.name;
  }
}

// Any slope: both ends, one pixel for each step along the longer axis, each as near the true
// line as a pixel can be.
TEST_F(RasterTest, SlopedLinesFollowTheTrueLineInEveryDirection) {
  const int cx = 320;
  const int cy = 240;
  const int ends[][2] = {{7, 3},  {3, 7},  {-7, 3}, {-3, 7},  {-7, -3},   {-3, -7},
                         {7, -3}, {3, -7}, {50, 1}, {1, -50}, {-13, -200}};
  for (const auto& end : ends) {
    const int dx = end[0];
    const int dy = end[1];
    SCOPED_TRACE(std::to_string(dx) + ", " + std::to_string(dy));
    display.clearScreen();
    drawLine(display.frame, cx, cy, cx + dx, cy + dy, 1);
    const bool alongX = std::abs(dx) >= std::abs(dy);
    const int steps = alongX ? std::abs(dx) : std::abs(dy);
    int drawn = 0;
    for (int y = 0; y < 480; ++y) {
      for (int x = 0; x < 640; ++x) drawn += display.frame.getPixel(x, y) == 1 ? 1 : 0;
    }
    EXPECT_EQ(drawn, steps + 1);
    for (int i = 0; i <= steps; ++i) {
      const int sign = (alongX ? dx : dy) < 0 ? -1 : 1;
      const int major = sign * i;
      const double ideal = alongX ? major * double(dy) / dx : major * double(dx) / dy;
      const int nearest = static_cast<int>(std::floor(ideal + 0.5));
      // On an exact half either neighbour is as near.
      bool found = false;
      for (const int minor : {nearest - 1, nearest}) {
        if (std::abs(minor - ideal) > 0.5) continue;
        const int x = cx + (alongX ? major : minor);
        const int y = cy + (alongX ? minor : major);
        found = found || display.frame.getPixel(x, y) == 1;
      }
      EXPECT_TRUE(found) << "step " << i;
    }
    EXPECT_EQ(display.frame.getPixel(cx, cy), 1);
    EXPECT_EQ(display.frame.getPixel(cx + dx, cy + dy), 1);
  }
}

// ---- bounded fill -----------------------------------------------------------------------------

TEST_F(RasterTest, FillStopsAtItsBorderAndCoversEverythingElseInside) {
  struct Case {
    const char* name;
    int outline;
    int fill;
    std::optional<int> border;
    bool outlineHolds;
  };
  const Case cases[] = {
      {"border given", 4, 9, 4, true},
      {"no border: the fill colour bounds", 5, 5, std::nullopt, true},
      {"no border: another colour does not", 4, 9, std::nullopt, false},
  };
  const int left = 100, top = 50, right = 140, bottom = 80;
  const auto onOutline = [&](int x, int y) {
    return ((x == left || x == right) && y >= top && y <= bottom) ||
           ((y == top || y == bottom) && x >= left && x <= right);
  };
  const auto inside = [&](int x, int y) { return x > left && x < right && y > top && y < bottom; };
  for (const Case& c : cases) {
    display.clearScreen();
    for (int y = 0; y < 480; ++y) {
      for (int x = 0; x < 640; ++x) {
        if (onOutline(x, y)) display.frame.setPixel(x, y, c.outline);
      }
    }
    // Litter inside: stray colours, and a line of index 9 right across, which is the fill
    // colour of the first case but not its border, so it must not stop the fill.
    display.frame.setPixel(110, 60, 2);
    drawLine(display.frame, 125, 51, 125, 74, 11);
    drawLine(display.frame, 101, 75, 139, 75, 9);

    fillBounded(display.frame, 120, 60, c.fill, c.border);

    Picture expected(640, 480, c.outlineHolds ? 0 : c.fill);
    for (int y = 0; y < 480; ++y) {
      for (int x = 0; x < 640; ++x) {
        if (inside(x, y)) expected.set(x, y, c.fill);
        if (onOutline(x, y)) expected.set(x, y, c.outlineHolds ? c.outline : c.fill);
      }
    }
    EXPECT_TRUE(showsPicture(display.frame, expected)) << c.name;
  }
}

TEST_F(RasterTest, FillDoesNotLeakThroughADiagonalGap) {
  drawLine(display.frame, 0, 100, 100, 0, 4);  // touches corner to corner only
  fillBounded(display.frame, 0, 0, 9, 4);
  Picture expected(640, 480, 0);
  for (int y = 0; y <= 100; ++y) {
    for (int x = 0; x + y <= 100; ++x) expected.set(x, y, x + y == 100 ? 4 : 9);
  }
  EXPECT_TRUE(showsPicture(display.frame, expected));
}

TEST_F(RasterTest, FillOfTheBlankScreenFromACorner) {
  fillBounded(display.frame, 639, 479, 3);
  EXPECT_TRUE(showsPicture(display.frame, Picture(640, 480, 3)));
}

// A single path that snakes through every column: a fill that recursed pixel by pixel, or
// even run by run, would go hundreds of thousands of calls deep.
TEST_F(RasterTest, FillOfAScreenLongSnakeDoesNotExhaustTheStack) {
  const auto isWall = [](int x, int y) {
    if (x % 2 == 0) return false;
    return x % 4 == 1 ? y != 0 : y != 479;  // gaps alternate top and bottom
  };
  Picture expected(640, 480, 6);
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) {
      if (isWall(x, y)) {
        display.frame.setPixel(x, y, 1);
        expected.set(x, y, 1);
      }
    }
  }
  fillBounded(display.frame, 0, 0, 6, 1);
  EXPECT_TRUE(showsPicture(display.frame, expected));
}

TEST_F(RasterTest, FillStartingOnTheBorderOrOffTheScreenDoesNothing) {
  drawLine(display.frame, 0, 10, 639, 10, 4);
  const Picture before(display.frame);
  const int starts[][2] = {{50, 10}, {-1, 5}, {640, 5}, {5, 480}};
  for (const auto& start : starts) {
    fillBounded(display.frame, start[0], start[1], 7, 4);
    EXPECT_TRUE(showsPicture(display.frame, before)) << start[0] << ", " << start[1];
  }
}

// The fill against the plainest fill there is, one pixel at a time through a table of pixels
// already seen, on random pictures: lines of every slope (their diagonal steps are gaps a fill
// must not pass), boxes, noise whose open paths are a pixel wide, walls with a few gaps that make
// paths wind across the whole screen, runs that start and stop anywhere in a row; and fills whose
// index is the border, another colour of the picture, or none given.
Picture referenceFill(Picture picture, int x, int y, int fillIndex,
                      std::optional<int> borderIndex) {
  const int border = borderIndex.value_or(fillIndex) & 0x0F;
  if (x < 0 || y < 0 || x >= picture.width || y >= picture.height || picture.at(x, y) == border)
    return picture;
  std::vector<bool> seen(picture.pixels.size(), false);
  std::vector<std::pair<int, int>> todo{{x, y}};
  seen[static_cast<std::size_t>(y * picture.width + x)] = true;
  while (!todo.empty()) {
    const auto [px, py] = todo.back();
    todo.pop_back();
    picture.at(px, py) = static_cast<std::uint8_t>(fillIndex & 0x0F);
    const int around[][2] = {{px - 1, py}, {px + 1, py}, {px, py - 1}, {px, py + 1}};
    for (const auto& [nx, ny] : around) {
      if (nx < 0 || ny < 0 || nx >= picture.width || ny >= picture.height) continue;
      const auto at = static_cast<std::size_t>(ny * picture.width + nx);
      if (seen[at] || picture.pixels[at] == border) continue;
      seen[at] = true;
      todo.emplace_back(nx, ny);
    }
  }
  return picture;
}

TEST(RasterFill, AgreesWithAPixelByPixelFillOnRandomPictures) {
  std::mt19937 random(20261226);
  const auto below = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
  Display display;
  for (int trial = 0; trial < 240; ++trial) {
    display.setMode(trial % 2 == 0 ? DisplayMode::Graphics640x480 : DisplayMode::Graphics320x200);
    Framebuffer& frame = display.frame;
    const int width = frame.width();
    const int height = frame.height();
    // Few colours, so the border, the fill colour and others all lie about in quantity.
    const int colours = 2 + below(3);
    switch (trial % 3) {
      case 0: {  // lines and boxes on a plain ground, with a little litter
        paintScreen(frame, below(colours));
        const int lines = below(120);
        for (int i = 0; i < lines; ++i) {
          drawLine(frame, below(width + 40) - 20, below(height + 40) - 20, below(width + 40) - 20,
                   below(height + 40) - 20, below(colours));
        }
        const int boxes = below(12);
        for (int i = 0; i < boxes; ++i) {
          const int left = below(width);
          const int top = below(height);
          const int right = std::min(width - 1, left + below(80));
          const int bottom = std::min(height - 1, top + below(60));
          const int colour = below(colours);
          for (int by = top; by <= bottom; ++by) drawLine(frame, left, by, right, by, colour);
        }
        const int litter = below(400);
        for (int i = 0; i < litter; ++i)
          frame.setPixel(below(width), below(height), below(colours));
        break;
      }
      case 1: {  // noise near the density where open paths thin out to single pixels
        const int percent = 25 + below(20);
        for (int py = 0; py < height; ++py) {
          for (int px = 0; px < width; ++px) {
            frame.setPixel(px, py, below(100) < percent ? 0 : 1 + below(colours - 1));
          }
        }
        break;
      }
      default: {  // walls of colour 0 across the screen, each with a few gaps: long winding paths
        paintScreen(frame, 1 + below(colours - 1));
        const bool upright = below(2) == 0;
        const int spacing = 2 + below(6);
        const int across = upright ? width : height;
        const int along = upright ? height : width;
        for (int wall = below(spacing); wall < across; wall += spacing) {
          for (int i = 0; i < along; ++i) {
            if (upright) frame.setPixel(wall, i, 0);
            if (!upright) frame.setPixel(i, wall, 0);
          }
          const int gaps = 1 + below(3);
          for (int g = 0; g < gaps; ++g) {
            const int at = below(along);
            if (upright) frame.setPixel(wall, at, 1);
            if (!upright) frame.setPixel(at, wall, 1);
          }
        }
        break;
      }
    }

    const int fill = below(colours + 1);
    // Colour 0 is the walls' colour: mostly the border, so the walls bound the fill.
    std::optional<int> border;
    if (below(4) != 0) border = below(2) == 0 ? 0 : below(colours);
    const int x = below(width + 2) - 1;
    const int y = below(height + 2) - 1;
    const Picture expected = referenceFill(Picture(frame), x, y, fill, border);
    fillBounded(frame, x, y, fill, border);
    ASSERT_TRUE(showsPicture(frame, expected))
        << "trial " << trial << ": fill " << fill << " border "
        << (border ? std::to_string(*border) : "none") << " from " << x << ", " << y;
  }
}

}  // namespace
}  // namespace korva
