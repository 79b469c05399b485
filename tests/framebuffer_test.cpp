// The picture itself: modes, palette, pixels, and the revision a backend watches.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/display.h"
#include "platform/planar_image.h"
#include "platform/raster.h"
#include "support/pictures.h"

namespace korva {
namespace {

using namespace pictures;

// A clear 640 x 480 screen.
class FramebufferTest : public ScreenTest {
 protected:
  // Marks in everything a mode change resets: pixels, palette, cursor, text colour.
  void scribble() {
    // The line ends at 199, 150 so that it fits in both modes; the tests also scribble on a 320 x
    // 200 screen.
    drawLine(display.frame, 0, 0, 199, 150, 9);
    display.frame.setPixel(display.frame.width() - 1, display.frame.height() - 1, 3);
    display.frame.setPaletteEntry(0, colourValue({63, 63, 63}));
    display.frame.setPaletteEntry(7, colourValue({1, 2, 3}));
    display.text.setColour(4);
    display.text.setPosition(5, 12);
    display.text.print("x");
  }
};

// ---- modes and palette ------------------------------------------------------------------------

TEST_F(FramebufferTest, AModeChangeClearsLoadsTheDefaultPaletteAndHomesTheCursor) {
  struct Shape {
    DisplayMode mode;
    int width;
    int height;
  };
  // The fixture starts at 640 x 480, so the smaller mode has to come first. Selecting the mode in
  // force changes nothing, and in the other order the first pass would find the scribbles still
  // there.
  for (const Shape shape : {Shape{DisplayMode::Graphics320x200, 320, 200},
                            Shape{DisplayMode::Graphics640x480, 640, 480}}) {
    SCOPED_TRACE(shape.width);
    scribble();
    display.setMode(shape.mode);
    EXPECT_EQ(display.frame.mode(), shape.mode);
    EXPECT_TRUE(showsPicture(display.frame, Picture(shape.width, shape.height, 0)));
    // Entries 0 and 7 were altered by scribble(), so this loop fails if the mode change leaves the
    // palette alone.
    for (int index = 0; index < kPaletteSize; ++index) {
      EXPECT_EQ(display.frame.paletteEntry(index), standardColour(index)) << "index " << index;
    }
    EXPECT_EQ(display.text.row(), 1);
    EXPECT_EQ(display.text.column(), 1);
  }
}

TEST_F(FramebufferTest, SelectingTheModeInForceChangesNothingAtAll) {
  scribble();
  // The state is recorded after scribble(), when pixels, palette and cursor are away from their
  // defaults. A mode change that reset them would then differ from these values.
  const Picture before(display.frame);
  const auto palette = display.frame.palette();
  const int row = display.text.row();
  const int column = display.text.column();
  const int colour = display.text.colour();
  const std::uint64_t revision = display.frame.revision();

  display.setMode(DisplayMode::Graphics640x480);

  EXPECT_TRUE(showsPicture(display.frame, before));
  EXPECT_EQ(display.frame.palette(), palette);
  EXPECT_EQ(display.text.row(), row);
  EXPECT_EQ(display.text.column(), column);
  EXPECT_EQ(display.text.colour(), colour);
  EXPECT_EQ(display.frame.revision(), revision) << "nothing new to present";
}

// This is where clearing differs from a mode change: the altered entries 0 and 7 must survive.
TEST_F(FramebufferTest, ClearScreenBlanksAndHomesButKeepsThePalette) {
  scribble();
  const auto palette = display.frame.palette();
  display.clearScreen();
  EXPECT_TRUE(showsPicture(display.frame, Picture(640, 480, 0)));
  EXPECT_EQ(display.frame.palette(), palette);
  EXPECT_EQ(display.text.row(), 1);
  EXPECT_EQ(display.text.column(), 1);
}

TEST_F(FramebufferTest, PaletteValueIsBlueTimes65536PlusGreenTimes256PlusRed) {
  struct Case {
    int index;
    std::int32_t value;
    PaletteColour colour;  // red, green, blue
  };
  // The value holds red in its lowest byte, while the expected colour lists red first. The first
  // case is 1114112 + 8448 + 5 = 1122565, which must read back as red 5, green 33, blue 17.
  const Case cases[] = {
      {5, 65536 * 17 + 256 * 33 + 5, {5, 33, 17}},
      {0, 63, {63, 0, 0}},
      {15, 256 * 63, {0, 63, 0}},
      {9, 65536 * 63, {0, 0, 63}},
      {1, 0, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    // A new display for each case keeps the entry set by the case before from failing the check
    // that the other 15 entries are still standard.
    Display fresh;
    fresh.setMode(DisplayMode::Graphics640x480);
    fresh.frame.setPaletteEntry(c.index, c.value);
    for (int index = 0; index < kPaletteSize; ++index) {
      const PaletteColour want = index == c.index ? c.colour : standardColour(index);
      EXPECT_EQ(fresh.frame.paletteEntry(index), want)
          << "value " << c.value << ", index " << index;
    }
  }
}

// A backend presents only when the revision moves, so every visible change must move it.
TEST_F(FramebufferTest, EveryChangeToThePictureOrPaletteIsSeenByTheBackend) {
  // The first four bytes are the width and height, 1 and 1, as two-byte words with the low byte
  // first, so putImage() touches a single pixel.
  const std::vector<std::uint8_t> image = {1, 0, 1, 0, 0x80, 0x80, 0x80, 0x80};
  struct Change {
    const char* name;
    std::function<void(Display&)> apply;
  };
  const Change changes[] = {
      {"setPixel", [](Display& d) { d.frame.setPixel(3, 4, 2); }},
      {"drawLine", [](Display& d) { drawLine(d.frame, 0, 0, 10, 0, 2); }},
      {"fillBounded", [](Display& d) { fillBounded(d.frame, 5, 5, 2); }},
      {"putImage", [&](Display& d) { putImage(d.frame, 0, 0, image); }},
      {"printText", [](Display& d) { d.text.print("A"); }},
      {"printNumber", [](Display& d) { d.text.printNumber(7); }},
      {"setPaletteEntry",
       [](Display& d) {
         d.frame.setPaletteEntry(3, colourValue({1, 1, 1}));
       }},
      {"clearScreen", [](Display& d) { d.clearScreen(); }},
      {"setMode", [](Display& d) { d.setMode(DisplayMode::Graphics320x200); }},
  };
  for (const Change& change : changes) {
    const std::uint64_t before = display.frame.revision();
    change.apply(display);
    // The revision has to grow, but by how much is left open, since one call may change many
    // pixels.
    EXPECT_GT(display.frame.revision(), before) << change.name;
    // This takes effect after the last entry, which leaves 320 x 200 behind. For the others the
    // mode is already in force and the picture stays, so an entry starts from what those before it
    // drew.
    display.setMode(DisplayMode::Graphics640x480);
  }
}

// ---- pixels and lines -------------------------------------------------------------------------

TEST_F(FramebufferTest, PixelsOffTheScreenReadMinusOneAndAreNeverWritten) {
  struct Case {
    DisplayMode mode;
    int x;
    int y;
  };
  // These points lie one step past an edge, where a missing check on x would land on another row.
  // In a row-by-row buffer 320, 0 would be the pixel 0, 1, and -1, 199 would be 319, 198.
  const Case offScreen[] = {
      {DisplayMode::Graphics640x480, -1, 0},    {DisplayMode::Graphics640x480, 0, -1},
      {DisplayMode::Graphics640x480, 640, 0},   {DisplayMode::Graphics640x480, 0, 480},
      {DisplayMode::Graphics640x480, 640, 479}, {DisplayMode::Graphics320x200, 320, 0},
      {DisplayMode::Graphics320x200, 0, 200},   {DisplayMode::Graphics320x200, -1, 199},
  };
  for (const Case& c : offScreen) {
    display.setMode(c.mode);
    // The two opposite corners are set to colours other than 5, so a write that was clamped to the
    // nearest edge would be noticed.
    display.frame.setPixel(display.frame.width() - 1, display.frame.height() - 1, 9);
    display.frame.setPixel(0, 0, 11);
    const Picture before(display.frame);
    display.frame.setPixel(c.x, c.y, 5);
    // Colours run from 0 to 15, so -1 cannot be mistaken for a pixel.
    EXPECT_EQ(display.frame.getPixel(c.x, c.y), -1) << c.x << ", " << c.y;
    EXPECT_TRUE(showsPicture(display.frame, before)) << c.x << ", " << c.y;
    EXPECT_EQ(display.frame.getPixel(display.frame.width() - 1, display.frame.height() - 1), 9);
    EXPECT_EQ(display.frame.getPixel(0, 0), 11);
  }
}

}  // namespace
}  // namespace korva
