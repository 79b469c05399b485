// The colour table as loaded into the palette.
#include <gtest/gtest.h>

#include "platform/display.h"
#include "session/colour_table.h"

namespace korva {
namespace {

TEST(ColourTableTest, LoadsTheFifteenColoursAndLeavesBlackAlone) {
  Display display;
  display.setMode(DisplayMode::Graphics640x480);
  applyColourTable(display.frame);

  const PaletteColour expected[] = {
      {0, 0, 63},   {0, 63, 0},   {63, 0, 0},   {63, 63, 0}, {63, 63, 63},
      {30, 30, 30}, {0, 0, 30},   {0, 30, 0},   {30, 0, 0},  {30, 30, 0},
      {0, 0, 15},   {40, 40, 40}, {20, 20, 20}, {0, 60, 0},  {0, 20, 0},
  };
  for (int index = 1; index <= 15; ++index) {
    EXPECT_EQ(display.frame.paletteEntry(index), expected[index - 1]) << "index " << index;
  }
  EXPECT_EQ(display.frame.paletteEntry(0), (PaletteColour{0, 0, 0}));
  EXPECT_EQ(colourValue(tableColour(5)), 4144959);
}

TEST(ColourTableTest, UndoesThePaletteChangesOfARound) {
  Display display;
  display.setMode(DisplayMode::Graphics640x480);
  applyColourTable(display.frame);
  const auto applied = display.frame.palette();
  display.frame.setPaletteEntry(1, colourValue({63, 63, 63}));
  display.frame.setPaletteEntry(8, colourValue({30, 30, 30}));
  display.frame.setPaletteEntry(5, colourValue({1, 1, 1}));

  applyColourTable(display.frame);
  EXPECT_EQ(display.frame.palette(), applied);
  applyColourTable(display.frame);
  EXPECT_EQ(display.frame.palette(), applied);
}

// The rule collisions rest on: only the deadly indices are at full intensity.
TEST(ColourTableTest, DeadlyColoursAreTheOnlyFullIntensityOnes) {
  for (int index = 1; index <= 13; ++index) {
    const PaletteColour c = tableColour(index);
    const int brightest = std::max({c.red, c.green, c.blue});
    if (index <= 5) {
      for (int channel : {c.red, c.green, c.blue}) EXPECT_TRUE(channel == 0 || channel == 63);
    } else {
      EXPECT_LE(brightest, 40) << "index " << index;
    }
  }
}

}  // namespace
}  // namespace korva
