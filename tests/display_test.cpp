// The screen the game draws on: modes, palette, pixels, lines, fills, images and the text grid.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/display.h"
#include "platform/font.h"

namespace korva {
namespace {

// A whole picture of colour indices, row by row, as the rules say it should look.
struct Picture {
  int width;
  int height;
  // Stored row by row with one byte per pixel, so the pixel (x, y) sits at index y * width + x.
  // The constructors keep the size equal to width * height, and showsPicture relies on that when
  // it indexes this vector.
  std::vector<std::uint8_t> pixels;

  Picture(int w, int h, int colour)
      : width(w),
        height(h),
        pixels(static_cast<std::size_t>(w * h), static_cast<std::uint8_t>(colour)) {}
  // Copies the pixels out, so the picture is a snapshot: later drawing on the display does not
  // alter it, and a test can compare the screen before and after a call.
  explicit Picture(const Display& display)
      : width(display.width()),
        height(display.height()),
        pixels(display.pixels().begin(), display.pixels().end()) {}

  // Does no range check. An x equal to the width would quietly land on the first pixel of the next
  // row, so callers that may leave the picture go through set() instead.
  std::uint8_t& at(int x, int y) { return pixels[static_cast<std::size_t>(y * width + x)]; }
  void set(int x, int y, int colour) {
    // Drops points outside the picture, which lets a test describe a shape by its formula and
    // leave the clipping to this line.
    if (x >= 0 && y >= 0 && x < width && y < height) at(x, y) = static_cast<std::uint8_t>(colour);
  }
  // The cell at text row `row`, column `column` (from 1) as the font draws `code` in `colour`.
  void stampGlyph(int row, int column, std::uint8_t code, int colour) {
    const FontGlyph& glyph = cp437Font()[code];
    for (int y = 0; y < kTextCellHeight; ++y) {
      for (int x = 0; x < kTextCellWidth; ++x) {
        // Bit 7 of a glyph row is the leftmost pixel, so x = 0 shifts by 7 and x = 7 by 0. Pixels
        // without ink are written as 0 rather than skipped, because the tests expect a character
        // to replace its whole cell, background included.
        const bool ink = (glyph[static_cast<std::size_t>(y)] >> (7 - x)) & 1;
        set((column - 1) * kTextCellWidth + x, (row - 1) * kTextCellHeight + y, ink ? colour : 0);
      }
    }
  }
};

// Compares the display with an expected picture and names the first pixel that differs.
testing::AssertionResult showsPicture(const Display& display, const Picture& expected) {
  // The sizes must agree before the loop runs, since it walks the expected picture's coordinates
  // and would otherwise compare pixels of differently shaped screens.
  if (display.width() != expected.width || display.height() != expected.height ||
      display.pixels().size() != expected.pixels.size()) {
    return testing::AssertionFailure()
           << "screen is " << display.width() << " x " << display.height() << " with "
           << display.pixels().size() << " pixels, expected " << expected.width << " x "
           << expected.height;
  }
  int differing = 0;
  std::string first;
  for (int y = 0; y < expected.height; ++y) {
    for (int x = 0; x < expected.width; ++x) {
      const int want = expected.pixels[static_cast<std::size_t>(y * expected.width + x)];
      const int got = display.getPixel(x, y);
      // The order of the two conditions matters: the counter moves only on a mismatch, and because
      // it is incremented after being read, only the first mismatch fills in the message while
      // later ones are just counted.
      if (got != want && differing++ == 0) {
        first = "(" + std::to_string(x) + ", " + std::to_string(y) + ") is " + std::to_string(got) +
                ", expected " + std::to_string(want);
      }
    }
  }
  if (differing == 0) return testing::AssertionSuccess();
  return testing::AssertionFailure() << differing << " pixels differ; first " << first;
}

// Gives the screen a background other than 0, so that a pixel written as 0 can be told from one
// that was left alone.
void paintScreen(Display& display, int colour) {
  for (int y = 0; y < display.height(); ++y) {
    for (int x = 0; x < display.width(); ++x) display.setPixel(x, y, colour);
  }
}

// The standard 16-colour set: bits 0, 1, 2 of the index are blue, green and red at 42 of 63,
// bit 3 adds 21 to every channel; index 6 is brown, its green halved.
PaletteColour standardColour(int index) {
  const int bright = (index & 8) != 0 ? 21 : 0;
  // The masks 4, 2 and 1 pick red, green and blue, in the order PaletteColour lists them. Index 12
  // is 8 + 4, so red is 42 + 21 = 63 while green and blue get 21 each. Index 6 would have red and
  // green both at 42, and the line for brown lowers its green to 21.
  const auto channel = [&](int bit) { return ((index & bit) != 0 ? 42 : 0) + bright; };
  PaletteColour colour{channel(4), channel(2), channel(1)};
  if (index == 6) colour.green = 21;
  return colour;
}

class DisplayTest : public testing::Test {
 protected:
  // GoogleTest builds a new fixture object for each test, so each one starts with its own Display
  // already in 640 x 480. Tests that need the smaller mode select it themselves.
  void SetUp() override { display.setMode(DisplayMode::Graphics640x480); }

  // Marks in everything a mode change resets: pixels, palette, cursor, text colour.
  void scribble() {
    // The line ends at (199, 150), inside both the 640 x 480 and the 320 x 200 screen, and the
    // corner pixel is worked out from the current size, so this helper draws fully on screen in
    // either mode.
    display.drawLine(0, 0, 199, 150, 9);
    display.setPixel(display.width() - 1, display.height() - 1, 3);
    display.setPaletteEntry(0, colourValue({63, 63, 63}));
    display.setPaletteEntry(7, colourValue({1, 2, 3}));
    display.setTextColour(4);
    display.setTextPosition(5, 12);
    display.printText("x");
  }

  Display display;
};

// ---- modes and palette ------------------------------------------------------------------------

TEST_F(DisplayTest, AModeChangeClearsLoadsTheDefaultPaletteAndHomesTheCursor) {
  struct Shape {
    DisplayMode mode;
    int width;
    int height;
  };
  // The order matters. The fixture starts in 640 x 480, so 320 x 200 comes first to make both
  // rounds a real change; selecting the mode already in force would leave the scribbles in place.
  for (const Shape shape : {Shape{DisplayMode::Graphics320x200, 320, 200},
                            Shape{DisplayMode::Graphics640x480, 640, 480}}) {
    SCOPED_TRACE(shape.width);
    scribble();
    display.setMode(shape.mode);
    EXPECT_EQ(display.mode(), shape.mode);
    EXPECT_TRUE(showsPicture(display, Picture(shape.width, shape.height, 0)));
    for (int index = 0; index < kPaletteSize; ++index) {
      EXPECT_EQ(display.paletteEntry(index), standardColour(index)) << "index " << index;
    }
    EXPECT_EQ(display.textRow(), 1);
    EXPECT_EQ(display.textColumn(), 1);
  }
}

TEST_F(DisplayTest, SelectingTheModeInForceChangesNothingAtAll) {
  scribble();
  const Picture before(display);
  const auto palette = display.palette();
  const int row = display.textRow();
  const int column = display.textColumn();
  const int colour = display.textColour();
  // Read after scribble(), which moves the revision itself, so the comparison at the end covers
  // the repeated setMode call alone.
  const std::uint64_t revision = display.revision();

  display.setMode(DisplayMode::Graphics640x480);

  EXPECT_TRUE(showsPicture(display, before));
  EXPECT_EQ(display.palette(), palette);
  EXPECT_EQ(display.textRow(), row);
  EXPECT_EQ(display.textColumn(), column);
  EXPECT_EQ(display.textColour(), colour);
  EXPECT_EQ(display.revision(), revision) << "nothing new to present";
}

TEST_F(DisplayTest, ClearScreenBlanksAndHomesButKeepsThePalette) {
  scribble();
  // scribble() has changed entries 0 and 7, so this palette differs from the default one, and a
  // clear that reloaded the default would fail the comparison below.
  const auto palette = display.palette();
  display.clearScreen();
  EXPECT_TRUE(showsPicture(display, Picture(640, 480, 0)));
  EXPECT_EQ(display.palette(), palette);
  EXPECT_EQ(display.textRow(), 1);
  EXPECT_EQ(display.textColumn(), 1);
}

TEST_F(DisplayTest, PaletteValueIsBlueTimes65536PlusGreenTimes256PlusRed) {
  struct Case {
    int index;
    std::int32_t value;
    PaletteColour colour;  // red, green, blue
  };
  // The value holds red in its lowest byte, while PaletteColour lists red first. In the first case
  // 65536 * 17 + 256 * 33 + 5 = 1122565 must split into blue 17, green 33 and red 5, hence {5, 33,
  // 17}.
  const Case cases[] = {
      {5, 65536 * 17 + 256 * 33 + 5, {5, 33, 17}},
      {0, 63, {63, 0, 0}},
      {15, 256 * 63, {0, 63, 0}},
      {9, 65536 * 63, {0, 0, 63}},
      {1, 0, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    // A new display for each case keeps the entry set by the previous one from lingering; the loop
    // below requires all entries but the one set to hold their standard colours.
    Display fresh;
    fresh.setMode(DisplayMode::Graphics640x480);
    fresh.setPaletteEntry(c.index, c.value);
    for (int index = 0; index < kPaletteSize; ++index) {
      const PaletteColour want = index == c.index ? c.colour : standardColour(index);
      EXPECT_EQ(fresh.paletteEntry(index), want) << "value " << c.value << ", index " << index;
    }
  }
}

// A backend presents only when the revision moves, so every visible change must move it.
TEST_F(DisplayTest, EveryChangeToThePictureOrPaletteIsSeenByTheBackend) {
  // A 1 x 1 image: two bytes of width, two of height, then one byte for each of the four planes.
  // Bit 7 is set in all four, so its single pixel has index 15.
  const std::vector<std::uint8_t> image = {1, 0, 1, 0, 0x80, 0x80, 0x80, 0x80};
  struct Change {
    const char* name;
    std::function<void(Display&)> apply;
  };
  const Change changes[] = {
      {"setPixel", [](Display& d) { d.setPixel(3, 4, 2); }},
      {"drawLine", [](Display& d) { d.drawLine(0, 0, 10, 0, 2); }},
      {"fillBounded", [](Display& d) { d.fillBounded(5, 5, 2); }},
      {"putImage", [&](Display& d) { d.putImage(0, 0, image); }},
      {"printText", [](Display& d) { d.printText("A"); }},
      {"printNumber", [](Display& d) { d.printNumber(7); }},
      {"setPaletteEntry",
       [](Display& d) {
         d.setPaletteEntry(3, colourValue({1, 1, 1}));
       }},
      {"clearScreen", [](Display& d) { d.clearScreen(); }},
      {"setMode", [](Display& d) { d.setMode(DisplayMode::Graphics320x200); }},
  };
  for (const Change& change : changes) {
    // Read again for each entry, after the setMode call that ended the previous round, so only the
    // one change is measured. That call clears nothing while 640 x 480 is still in force, so
    // drawings pile up. The fill still has work to do: the entries before it colour only (3, 4)
    // and part of row 0, leaving its start (5, 5) at 0.
    const std::uint64_t before = display.revision();
    change.apply(display);
    EXPECT_GT(display.revision(), before) << change.name;
    display.setMode(DisplayMode::Graphics640x480);
  }
}

// ---- pixels and lines -------------------------------------------------------------------------

TEST_F(DisplayTest, PixelsOffTheScreenReadMinusOneAndAreNeverWritten) {
  struct Case {
    DisplayMode mode;
    int x;
    int y;
  };
  // Several of these would hit a real pixel if only the computed offset were checked. At 640 wide,
  // (640, 0) has the offset of (0, 1), and at 320 wide (-1, 199) has that of (319, 198). Others,
  // such as (640, 479), fall just past the end of the buffer.
  const Case offScreen[] = {
      {DisplayMode::Graphics640x480, -1, 0},    {DisplayMode::Graphics640x480, 0, -1},
      {DisplayMode::Graphics640x480, 640, 0},   {DisplayMode::Graphics640x480, 0, 480},
      {DisplayMode::Graphics640x480, 640, 479}, {DisplayMode::Graphics320x200, 320, 0},
      {DisplayMode::Graphics320x200, 0, 200},   {DisplayMode::Graphics320x200, -1, 199},
  };
  for (const Case& c : offScreen) {
    display.setMode(c.mode);
    // The two corner marks use colours other than 5, the colour written off screen, so a write
    // that was clamped to either corner would show.
    display.setPixel(display.width() - 1, display.height() - 1, 9);
    display.setPixel(0, 0, 11);
    const Picture before(display);
    display.setPixel(c.x, c.y, 5);
    EXPECT_EQ(display.getPixel(c.x, c.y), -1) << c.x << ", " << c.y;
    EXPECT_TRUE(showsPicture(display, before)) << c.x << ", " << c.y;
    EXPECT_EQ(display.getPixel(display.width() - 1, display.height() - 1), 9);
    EXPECT_EQ(display.getPixel(0, 0), 11);
  }
}

TEST_F(DisplayTest, StraightAndDiagonalLinesAreExactAndClippedToTheScreen) {
  struct Case {
    const char* name;
    int x1, y1, x2, y2;
    int startX, startY, stepX, stepY, count;  // the pixels expected on the screen
  };
  // The expected run is given after clipping and may go opposite to the drawing direction. For the
  // line in from the right edge, (640, 32) is off the screen, so the run starts at (639, 33) and
  // its 319 pixels end at (639 - 318, 33 + 318) = (321, 351).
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
    display.drawLine(c.x1, c.y1, c.x2, c.y2, 13);
    Picture expected(640, 480, 0);
    for (int i = 0; i < c.count; ++i)
      expected.set(c.startX + i * c.stepX, c.startY + i * c.stepY, 13);
    EXPECT_TRUE(showsPicture(display, expected)) << c.name;
  }
}

// Any slope: both ends, one pixel for each step along the longer axis, each as near the true
// line as a pixel can be.
TEST_F(DisplayTest, SlopedLinesFollowTheTrueLineInEveryDirection) {
  // The centre leaves room for the longest offset here: (-13, -200) ends at (307, 40). No line is
  // clipped, so the pixel count below can be exact.
  const int cx = 320;
  const int cy = 240;
  const int ends[][2] = {{7, 3},  {3, 7},  {-7, 3}, {-3, 7},  {-7, -3},   {-3, -7},
                         {7, -3}, {3, -7}, {50, 1}, {1, -50}, {-13, -200}};
  for (const auto& end : ends) {
    const int dx = end[0];
    const int dy = end[1];
    SCOPED_TRACE(std::to_string(dx) + ", " + std::to_string(dy));
    display.clearScreen();
    display.drawLine(cx, cy, cx + dx, cy + dy, 1);
    // The longer axis takes one step per pixel. As no end equals the centre, the offset along that
    // axis is never 0, which keeps the division for the ideal position valid.
    const bool alongX = std::abs(dx) >= std::abs(dy);
    const int steps = alongX ? std::abs(dx) : std::abs(dy);
    int drawn = 0;
    for (int y = 0; y < 480; ++y) {
      for (int x = 0; x < 640; ++x) drawn += display.getPixel(x, y) == 1 ? 1 : 0;
    }
    // Together with the search below, this leaves no stray pixels: each step has a pixel near the
    // true line, and the total allows exactly one per step plus the start. For (7, 3) that is 8
    // pixels.
    EXPECT_EQ(drawn, steps + 1);
    for (int i = 0; i <= steps; ++i) {
      const int sign = (alongX ? dx : dy) < 0 ? -1 : 1;
      const int major = sign * i;
      const double ideal = alongX ? major * double(dy) / dx : major * double(dx) / dy;
      const int nearest = static_cast<int>(std::floor(ideal + 0.5));
      // On an exact half either neighbour is as near.
      bool found = false;
      // Rounding gives one candidate, and the one below it qualifies only on an exact half. For
      // (7, 3) at step 2 the ideal is 0.857, so 1 is accepted and 0 is too far. For (50, 1) at
      // step 25 the ideal is 0.5, and both 0 and 1 pass.
      for (const int minor : {nearest - 1, nearest}) {
        if (std::abs(minor - ideal) > 0.5) continue;
        const int x = cx + (alongX ? major : minor);
        const int y = cy + (alongX ? minor : major);
        found = found || display.getPixel(x, y) == 1;
      }
      EXPECT_TRUE(found) << "step " << i;
    }
    EXPECT_EQ(display.getPixel(cx, cy), 1);
    EXPECT_EQ(display.getPixel(cx + dx, cy + dy), 1);
  }
}

// ---- bounded fill -----------------------------------------------------------------------------

TEST_F(DisplayTest, FillStopsAtItsBorderAndCoversEverythingElseInside) {
  struct Case {
    const char* name;
    int outline;
    int fill;
    // Without a value the fill colour itself is the boundary, as the second and third cases show.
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
  // Strict comparisons keep this apart from onOutline, so no pixel is claimed by both when the
  // expected picture is built.
  const auto inside = [&](int x, int y) { return x > left && x < right && y > top && y < bottom; };
  for (const Case& c : cases) {
    display.clearScreen();
    for (int y = 0; y < 480; ++y) {
      for (int x = 0; x < 640; ++x) {
        if (onOutline(x, y)) display.setPixel(x, y, c.outline);
      }
    }
    // Litter inside: stray colours, and a line of index 9 right across, which is the fill
    // colour of the first case but not its border, so it must not stop the fill.
    display.setPixel(110, 60, 2);
    display.drawLine(125, 51, 125, 74, 11);
    display.drawLine(101, 75, 139, 75, 9);

    // In the third case the index 9 line does bound the fill, since 9 is the fill colour and no
    // border is given. The strip below it is still reached: the outline of index 4 does not hold,
    // so the fill passes out through it, round the line's ends and back in from below. The whole
    // screen ends up as 9.
    display.fillBounded(120, 60, c.fill, c.border);

    // Starts with what the area outside the rectangle must show: untouched if the outline holds,
    // filled if the fill escapes through it.
    Picture expected(640, 480, c.outlineHolds ? 0 : c.fill);
    for (int y = 0; y < 480; ++y) {
      for (int x = 0; x < 640; ++x) {
        if (inside(x, y)) expected.set(x, y, c.fill);
        if (onOutline(x, y)) expected.set(x, y, c.outlineHolds ? c.outline : c.fill);
      }
    }
    EXPECT_TRUE(showsPicture(display, expected)) << c.name;
  }
}

TEST_F(DisplayTest, FillDoesNotLeakThroughADiagonalGap) {
  display.drawLine(0, 100, 100, 0, 4);  // touches corner to corner only
  display.fillBounded(0, 0, 9, 4);
  Picture expected(640, 480, 0);
  for (int y = 0; y <= 100; ++y) {
    // Splits the corner triangle by x + y. For instance (50, 49) is filled with 9, (50, 50) is on
    // the line and stays 4, and (51, 50) lies beyond it and must still be 0, which fails if the
    // fill steps diagonally.
    for (int x = 0; x + y <= 100; ++x) expected.set(x, y, x + y == 100 ? 4 : 9);
  }
  EXPECT_TRUE(showsPicture(display, expected));
}

TEST_F(DisplayTest, FillOfTheBlankScreenFromACorner) {
  // Starting at the last pixel, the fill has to spread left and up. No border is given and the
  // screen holds no pixel of index 3 yet, so nothing stops it before the edges.
  display.fillBounded(639, 479, 3);
  EXPECT_TRUE(showsPicture(display, Picture(640, 480, 3)));
}

// A single path that snakes through every column: a fill that recursed pixel by pixel, or
// even run by run, would go hundreds of thousands of calls deep.
TEST_F(DisplayTest, FillOfAScreenLongSnakeDoesNotExhaustTheStack) {
  // Even columns are open from top to bottom, odd ones are walls with a single gap. From (0, 0)
  // the path crosses at (1, 0), runs down column 2, crosses at (3, 479), climbs column 4 and so
  // on, through 320 open columns of 480 pixels.
  const auto isWall = [](int x, int y) {
    if (x % 2 == 0) return false;
    return x % 4 == 1 ? y != 0 : y != 479;  // gaps alternate top and bottom
  };
  Picture expected(640, 480, 6);
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) {
      if (isWall(x, y)) {
        display.setPixel(x, y, 1);
        expected.set(x, y, 1);
      }
    }
  }
  display.fillBounded(0, 0, 6, 1);
  EXPECT_TRUE(showsPicture(display, expected));
}

TEST_F(DisplayTest, FillStartingOnTheBorderOrOffTheScreenDoesNothing) {
  display.drawLine(0, 10, 639, 10, 4);
  const Picture before(display);
  // The first start lies on the border line itself. The others are off the left, right and bottom
  // edges; as plain offsets (-1, 5) and (640, 5) would be (639, 4) and (0, 6), both open pixels
  // from which a fill would spread.
  const int starts[][2] = {{50, 10}, {-1, 5}, {640, 5}, {5, 480}};
  for (const auto& start : starts) {
    display.fillBounded(start[0], start[1], 7, 4);
    EXPECT_TRUE(showsPicture(display, before)) << start[0] << ", " << start[1];
  }
}

// ---- images -----------------------------------------------------------------------------------

// A 10 x 2 record written out by hand: plane p holds bit p of each index, bit 7 leftmost.
// Row 0 is 1 2 4 8 15 0 0 0 15 1, row 1 is 0 0 0 0 0 0 0 6 0 12.
const std::vector<std::uint8_t> kHandRecord = {
    10,   0,    2,    0,                             // width, height
    0x88, 0xC0, 0x48, 0x80, 0x28, 0x80, 0x18, 0x80,  // row 0, planes 0..3
    0x00, 0x00, 0x01, 0x00, 0x01, 0x40, 0x00, 0x40,  // row 1
};
// The same image as kHandRecord, decoded by hand; the two must be changed together. Column 4 of
// row 0 is 15, so bit 3 is set in the first byte of all four planes: 0x88, 0x48, 0x28 and 0x18.
// Column 9 of row 1 is 12, so 0x40 appears in the second byte of planes 2 and 3.
const int kHandPixels[2][10] = {{1, 2, 4, 8, 15, 0, 0, 0, 15, 1}, {0, 0, 0, 0, 0, 0, 0, 6, 0, 12}};

TEST_F(DisplayTest, PutImageReadsThePlanarLayoutAndIgnoresBitsPastTheWidth) {
  auto padded = kHandRecord;
  // Ten columns take two bytes per plane, so after the 4-byte header the second byte of each pair
  // has an odd index. Its bits 7 and 6 are columns 8 and 9; 0x3F sets the six below them.
  for (std::size_t at = 5; at < padded.size(); at += 2) padded[at] |= 0x3F;  // past column 9
  const std::vector<const std::vector<std::uint8_t>*> records = {&kHandRecord, &padded};
  for (const auto* record : records) {
    paintScreen(display, 7);
    ASSERT_TRUE(display.putImage(20, 30, *record));
    Picture expected(640, 480, 7);
    for (int row = 0; row < 2; ++row) {
      for (int column = 0; column < 10; ++column) {
        expected.set(20 + column, 30 + row, kHandPixels[row][column]);
      }
    }
    EXPECT_TRUE(showsPicture(display, expected)) << (record == &padded ? "padded" : "clean");
  }
  // The screen was last drawn from the padded record, yet the clean one must come back, so
  // getImage has to leave the unused bits at 0. Its corners are inclusive: 20 to 29 is ten
  // columns.
  EXPECT_EQ(display.getImage(20, 30, 29, 31), kHandRecord);
}

TEST_F(DisplayTest, GetThenPutRoundTripsWidthsThatAreNotWholeBytes) {
  const int height = 3;
  // These widths need 1, 1, 1, 2 and 3 bytes per plane and row, covering less than a byte, exactly
  // one, and partly used last bytes.
  for (const int width : {1, 5, 8, 13, 17}) {
    SCOPED_TRACE(width);
    display.clearScreen();
    // Neighbouring columns differ by 5 modulo 16, so 16 columns in a row show all 16 indices, and
    // the row term shifts the pattern so that swapped rows would show.
    const auto colourAt = [](int column, int row) { return (column * 5 + row * 3 + 1) % 16; };
    for (int row = 0; row < height; ++row) {
      for (int column = 0; column < width; ++column) {
        display.setPixel(100 + column, 200 + row, colourAt(column, row));
      }
    }
    const std::vector<std::uint8_t> record = display.getImage(100, 200, 100 + width - 1, 202);
    // The four header bytes are followed by four planes for each row, each rounded up to whole
    // bytes. Width 13 gives 4 + 4 * 3 * 2 = 28.
    ASSERT_EQ(record.size(), static_cast<std::size_t>(4 + 4 * height * ((width + 7) / 8)));
    EXPECT_EQ(record[0] | record[1] << 8, width);
    EXPECT_EQ(record[2] | record[3] << 8, height);

    // Covers the original drawing, so the pixels can only come from the record. The new x of 300
    // is not a multiple of 8, so the image also lands off a byte boundary.
    paintScreen(display, 7);
    ASSERT_TRUE(display.putImage(300, 7, record));
    Picture expected(640, 480, 7);
    for (int row = 0; row < height; ++row) {
      for (int column = 0; column < width; ++column) {
        expected.set(300 + column, 7 + row, colourAt(column, row));
      }
    }
    EXPECT_TRUE(showsPicture(display, expected));
  }
}

TEST_F(DisplayTest, GetImageReadsOffScreenPixelsAsZero) {
  paintScreen(display, 7);
  display.setPixel(0, 0, 5);
  display.setPixel(1, 0, 6);
  const std::vector<std::uint8_t> record = display.getImage(-2, -1, 1, 0);  // 4 x 2
  ASSERT_EQ(record.size(), 4u + 4 * 2);
  display.clearScreen();
  ASSERT_TRUE(display.putImage(50, 50, record));
  // The captured area covers x from -2 to 1 and y from -1 to 0. Its first row is wholly above the
  // screen, and in the second only the last two columns exist, holding 5 and 6. The 7 painted
  // around them must not appear.
  const int want[2][4] = {{0, 0, 0, 0}, {0, 0, 5, 6}};
  for (int row = 0; row < 2; ++row) {
    for (int column = 0; column < 4; ++column) {
      EXPECT_EQ(display.getPixel(50 + column, 50 + row), want[row][column])
          << column << ", " << row;
    }
  }
}

TEST_F(DisplayTest, PutImageRefusesRecordsThatLeaveTheScreenOrFallShort) {
  const std::vector<std::uint8_t> image(4 + 4 * 3, 0xFF);  // 5 x 3 of index 15
  // Rewrites only the header and keeps the 16 bytes of length, so the stated size can disagree
  // with the data: 5 x 4 would need 4 + 4 * 4 = 20 bytes. A width of -1 becomes 0xFF in both of
  // its bytes.
  auto sized = [&](int width, int height) {
    auto record = image;
    record[0] = static_cast<std::uint8_t>(width & 0xFF);
    record[1] = static_cast<std::uint8_t>((width >> 8) & 0xFF);
    record[2] = static_cast<std::uint8_t>(height & 0xFF);
    record[3] = static_cast<std::uint8_t>((height >> 8) & 0xFF);
    return record;
  };
  const auto fiveByThree = sized(5, 3);
  struct Case {
    const char* name;
    int x;
    int y;
    std::vector<std::uint8_t> record;
  };
  const Case cases[] = {
      {"past the right edge", 636, 0, fiveByThree},
      {"past the bottom", 0, 478, fiveByThree},
      {"left of the screen", -1, 0, fiveByThree},
      {"above the screen", 0, -1, fiveByThree},
      {"one byte short", 0, 0, {fiveByThree.begin(), fiveByThree.end() - 1}},
      {"header only", 0, 0, {fiveByThree.begin(), fiveByThree.begin() + 4}},
      {"half a header", 0, 0, {5, 0}},
      {"empty", 0, 0, {}},
      {"zero width", 0, 0, sized(0, 3)},
      {"zero height", 0, 0, sized(5, 0)},
      {"negative width", 0, 0, sized(-1, 3)},
      {"taller than its bytes", 0, 0, sized(5, 4)},
  };
  for (const Case& c : cases) {
    display.clearScreen();
    EXPECT_FALSE(display.putImage(c.x, c.y, c.record)) << c.name;
    // A refusal must leave the screen untouched, so the checks have to come before the first pixel
    // is written; clipping or drawing part of the record would fail here.
    EXPECT_TRUE(showsPicture(display, Picture(640, 480, 0))) << c.name;
  }
  display.clearScreen();
  // The limits are exact: 635 + 5 = 640 and 477 + 3 = 480 still fit, whereas the first two cases
  // above overrun by one pixel.
  EXPECT_TRUE(display.putImage(635, 477, fiveByThree)) << "fits the corner exactly";
  EXPECT_EQ(display.getPixel(639, 479), 15);
  EXPECT_EQ(display.getPixel(635, 477), 15);
}

// ---- text -------------------------------------------------------------------------------------

TEST_F(DisplayTest, EachCharacterWritesItsWholeCellAndAdvancesOneColumn) {
  struct Case {
    std::string text;
    int row;
    int column;
    int colour;
  };
  // The string with the zero byte needs its explicit length, or it would end at that byte and be
  // empty. The four characters from column 77 fill row 30 up to column 80.
  const Case cases[] = {
      {"A", 3, 5, 12},
      {"\x08", 1, 1, 15},  // a glyph, not a backspace
      {std::string("\x00\x01\xFF", 3), 7, 40, 1},
      {"\xB0\xB1\xB2\xDB", 30, 77, 14},
      {"Korva g", 15, 1, 9},
  };
  for (const Case& c : cases) {
    paintScreen(display, 6);
    display.setTextColour(c.colour);
    display.setTextPosition(c.row, c.column);
    display.printText(c.text);

    Picture expected(640, 480, 6);
    for (std::size_t i = 0; i < c.text.size(); ++i) {
      expected.stampGlyph(c.row, c.column + static_cast<int>(i),
                          static_cast<std::uint8_t>(c.text[i]), c.colour);
    }
    EXPECT_TRUE(showsPicture(display, expected)) << c.text;
    EXPECT_EQ(display.textRow(), c.row);
    // The cursor may rest one past the last column: 77 + 4 = 81 on an 80-column grid. Filling the
    // last cell does not by itself move to a new row.
    EXPECT_EQ(display.textColumn(), c.column + static_cast<int>(c.text.size()));
  }
}

TEST_F(DisplayTest, NumbersPrintAsSignCellDigitsAndOneBlank) {
  struct Case {
    long long value;
    std::string cells;
  };
  // The first cell is a minus sign or a blank, and a blank follows the digits. So 12345 takes 7
  // cells and moves the cursor from column 3 to 10.
  const Case cases[] = {{-5, "-5 "}, {0, " 0 "}, {12345, " 12345 "}, {-32768, "-32768 "}};
  for (const Case& c : cases) {
    paintScreen(display, 6);
    display.setTextColour(14);
    display.setTextPosition(2, 3);
    display.printNumber(c.value);

    Picture expected(640, 480, 6);
    for (std::size_t i = 0; i < c.cells.size(); ++i) {
      expected.stampGlyph(2, 3 + static_cast<int>(i), static_cast<std::uint8_t>(c.cells[i]), 14);
    }
    EXPECT_TRUE(showsPicture(display, expected)) << c.value;
    EXPECT_EQ(display.textColumn(), 3 + static_cast<int>(c.cells.size())) << c.value;
  }
}

TEST_F(DisplayTest, NewLinesAndPrintZonesMoveTheCursor) {
  struct Case {
    int column;
    std::string text;
    TextEnding ending;
    int rowAfter;  // relative to the starting row
    int columnAfter;
  };
  // Zones are 14 columns wide and start at 1, 15, 29, 43 and 57. The move counts from where the
  // text ended: "abc" from 10 leaves the cursor at 13, so the next zone is 15. After 57 the next
  // start would be 71, which has no room for a full zone on 80 columns.
  const Case cases[] = {
      {33, "ab", TextEnding::NewLine, 1, 1},    {1, "", TextEnding::NewLine, 1, 1},
      {1, "ab", TextEnding::None, 0, 3},        {1, "ab", TextEnding::NextZone, 0, 15},
      {10, "abc", TextEnding::NextZone, 0, 15}, {15, "a", TextEnding::NextZone, 0, 29},
      {30, "", TextEnding::NextZone, 0, 43},    {44, "abcdefghij", TextEnding::NextZone, 0, 57},
      {57, "a", TextEnding::NextZone, 1, 1},  // only 10 columns after 71: a new line
      {70, "abc", TextEnding::NextZone, 1, 1},
  };
  for (const Case& c : cases) {
    display.setTextPosition(8, c.column);
    display.printText(c.text, c.ending);
    EXPECT_EQ(display.textRow(), 8 + c.rowAfter) << c.column << " \"" << c.text << "\"";
    EXPECT_EQ(display.textColumn(), c.columnAfter) << c.column << " \"" << c.text << "\"";
  }

  display.setTextPosition(7, 20);
  display.newLine();
  EXPECT_EQ(display.textRow(), 8);
  EXPECT_EQ(display.textColumn(), 1);
  display.printNumber(7, TextEnding::NextZone);  // " 7 " then on to the second zone
  EXPECT_EQ(display.textColumn(), 15);
}

// However far text runs, it lands in a cell of the grid and nothing is written outside the
// framebuffer (the sanitizer build watches the writes).
TEST_F(DisplayTest, TextPastTheLastRowOrColumnStaysOnTheScreen) {
  struct Case {
    DisplayMode mode;
    int row;     // 0: the last row
    int column;  // 0: the last column
    int length;
    int newLines;
  };
  const Case cases[] = {
      {DisplayMode::Graphics640x480, 0, 0, 2, 0},   {DisplayMode::Graphics640x480, 0, 79, 5, 0},
      {DisplayMode::Graphics640x480, 0, 1, 300, 0}, {DisplayMode::Graphics640x480, 29, 5, 1, 40},
      {DisplayMode::Graphics320x200, 0, 0, 2, 0},   {DisplayMode::Graphics320x200, 0, 1, 100, 3},
  };
  for (const Case& c : cases) {
    display.setMode(c.mode);
    const int rows = display.textRows();
    const int columns = display.textColumns();
    display.setTextPosition(c.row == 0 ? rows : c.row, c.column == 0 ? columns : c.column);
    for (int i = 0; i < c.newLines; ++i) display.newLine();
    // Only the final character is a Z, so it marks where the text ended. The length must be at
    // least 1, since the subtraction is converted to an unsigned size.
    display.printText(std::string(static_cast<std::size_t>(c.length - 1), 'A') + "Z");
    SCOPED_TRACE(std::to_string(display.width()) + " wide, from " + std::to_string(c.row) + ", " +
                 std::to_string(c.column));

    ASSERT_EQ(display.pixels().size(), static_cast<std::size_t>(display.width()) *
                                           static_cast<std::size_t>(display.height()));
    ASSERT_GE(display.textRow(), 1);
    ASSERT_LE(display.textRow(), rows);
    // At least one character has been printed, so the cursor stands past column 1, and it may
    // stand one past the last column. Both bounds keep the cell before the cursor, used below,
    // inside the grid.
    ASSERT_GE(display.textColumn(), 2);
    ASSERT_LE(display.textColumn(), columns + 1);
    // The last character is in the cell just before the cursor.
    Picture expected(display);
    // Stamps the Z onto a copy of the screen as it is. If the cell already shows it, the copy does
    // not change and the comparison passes; otherwise the pixels differ.
    expected.stampGlyph(display.textRow(), display.textColumn() - 1, 'Z', display.textColour());
    EXPECT_TRUE(showsPicture(display, expected));
  }
}

TEST_F(DisplayTest, EachModeHasAGridOfWholeCellsFillingItsWidth) {
  struct Case {
    DisplayMode mode;
    int columns;
    int rows;
  };
  // Integer division drops a partial cell. With 480 pixels giving 30 rows, a cell is 16 high, so
  // 200 pixels hold 12 text rows and leave 8 pixel rows that must keep the painted background.
  const Case cases[] = {
      {DisplayMode::Graphics640x480, 80, 30},
      {DisplayMode::Graphics320x200, 320 / kTextCellWidth, 200 / kTextCellHeight}};
  for (const Case& c : cases) {
    display.setMode(c.mode);
    EXPECT_EQ(display.textColumns(), c.columns);
    EXPECT_EQ(display.textRows(), c.rows);
    // The far corner cell lands exactly in the far corner of the grid.
    paintScreen(display, 6);
    display.setTextColour(10);
    display.setTextPosition(c.rows, c.columns);
    // Code 0xDB is the full block, all ink, so even the last pixel of its cell takes the text
    // colour and can be checked below.
    display.printText("\xDB");
    Picture expected(display.width(), display.height(), 6);
    expected.stampGlyph(c.rows, c.columns, 0xDB, 10);
    EXPECT_TRUE(showsPicture(display, expected)) << display.width();
    EXPECT_EQ(display.getPixel(c.columns * kTextCellWidth - 1, c.rows * kTextCellHeight - 1), 10);
  }
}

}  // namespace
}  // namespace korva
