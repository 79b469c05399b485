// The colour table as loaded into the palette.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/colour_table.h"
#include "core/rider_table.h"
#include "platform/display.h"

namespace korva {
namespace {

// Over a palette a round has changed everywhere, the table comes back whole, and loading it
// again changes nothing.
TEST(ColourTableTest, LoadsEveryEntryOfTheTableAndLeavesBlackAlone) {
  Display display;
  display.setMode(DisplayMode::Graphics640x480);
  for (int index = 0; index < kPaletteSize; ++index) {
    display.frame.setPaletteEntry(index, colourValue({index, 2 * index, 3 * index}));
  }
  display.frame.setPaletteEntry(0, 0);

  applyColourTable(display.frame);

  for (int index = 1; index <= 15; ++index) {
    EXPECT_EQ(display.frame.paletteEntry(index), tableColour(index)) << "index " << index;
  }
  EXPECT_EQ(display.frame.paletteEntry(0), (PaletteColour{0, 0, 0}));
  EXPECT_EQ(colourValue(tableColour(colour::kWhite)), 4144959) << "white";

  const auto applied = display.frame.palette();
  applyColourTable(display.frame);
  EXPECT_EQ(display.frame.palette(), applied);
}

// Each rider shows in its own primary (yellow the red and green together), and its wall is the
// same colour at half strength; the arena's faces are the grey every fading wall ends at.
TEST(ColourTableTest, RidersWallsAndArenaKeepTheirRoles) {
  const PaletteColour riders[] = {{0, 0, 63}, {0, 63, 0}, {63, 0, 0}, {63, 63, 0}};
  for (int rider = 1; rider <= kRiderCount; ++rider) {
    SCOPED_TRACE(testing::Message() << "rider " << rider);
    const PaletteColour line = tableColour(riderColour(rider));
    const PaletteColour wall = tableColour(riderWallColour(rider));
    EXPECT_EQ(line, riders[rider - 1]);
    EXPECT_EQ(wall, (PaletteColour{line.red / 63 * 30, line.green / 63 * 30, line.blue / 63 * 30}));
  }
  EXPECT_EQ(tableColour(colour::kWhite), (PaletteColour{63, 63, 63}));
  EXPECT_EQ(tableColour(colour::kGrey), (PaletteColour{30, 30, 30}));
  // The floor and grid are dimmer than the walls' tops and lines, the centre lines the brighter.
  const auto level = [](int index) {
    const PaletteColour c = tableColour(index);
    return c.red + c.green + c.blue;
  };
  EXPECT_LT(level(colour::kFloor), level(colour::kGridSide));
  EXPECT_LT(level(colour::kGridSide), level(colour::kGridCentre));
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
