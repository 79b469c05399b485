// Image put and capture in the planar record layout.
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

using PlanarImageTest = ScreenTest;

// ---- images -----------------------------------------------------------------------------------

// A 10 x 2 record written out by hand: plane p holds bit p of each index, bit 7 leftmost.
// Row 0 is 1 2 4 8 15 0 0 0 15 1, row 1 is 0 0 0 0 0 0 0 6 0 12.
const std::vector<std::uint8_t> kHandRecord = {
    10,   0,    2,    0,                             // width, height
    0x88, 0xC0, 0x48, 0x80, 0x28, 0x80, 0x18, 0x80,  // row 0, planes 0..3
    0x00, 0x00, 0x01, 0x00, 0x01, 0x40, 0x00, 0x40,  // row 1
};
// The indices kHandRecord encodes, unpacked. In row 0, columns 0 and 4 hold 1 and 15, the only
// ones among the first eight with bit 0 set, which gives plane 0 its first byte, 0x88.
const int kHandPixels[2][10] = {{1, 2, 4, 8, 15, 0, 0, 0, 15, 1}, {0, 0, 0, 0, 0, 0, 0, 6, 0, 12}};

TEST_F(PlanarImageTest, PutImageReadsThePlanarLayoutAndIgnoresBitsPastTheWidth) {
  auto padded = kHandRecord;
  // Data starts at byte 4 with two bytes for each plane of a row, so the odd positions from 5 are
  // the second bytes. Their top two bits are columns 8 and 9; 0x3F sets the six bits left over.
  for (std::size_t at = 5; at < padded.size(); at += 2) padded[at] |= 0x3F;  // past column 9
  const std::vector<const std::vector<std::uint8_t>*> records = {&kHandRecord, &padded};
  for (const auto* record : records) {
    // A background of 7 rather than 0 shows both stray writes and zeros that were not drawn.
    paintScreen(display.frame, 7);
    ASSERT_TRUE(putImage(display.frame, 20, 30, *record));
    Picture expected(640, 480, 7);
    for (int row = 0; row < 2; ++row) {
      for (int column = 0; column < 10; ++column) {
        expected.set(20 + column, 30 + row, kHandPixels[row][column]);
      }
    }
    EXPECT_TRUE(showsPicture(display.frame, expected)) << (record == &padded ? "padded" : "clean");
  }
  // The corners are inclusive, so 20 to 29 is ten columns. The padded record was drawn last, yet
  // the capture equals the unpadded one: getImage writes the spare bits as zero.
  EXPECT_EQ(getImage(display.frame, 20, 30, 29, 31), kHandRecord);
}

TEST_F(PlanarImageTest, GetThenPutRoundTripsWidthsThatAreNotWholeBytes) {
  const int height = 3;
  // Widths below, at and above one byte, and one that needs a third byte for a single column.
  for (const int width : {1, 5, 8, 13, 17}) {
    SCOPED_TRACE(width);
    display.clearScreen();
    // Neighbours in a row differ by 5 modulo 16, so a shifted or swapped column shows up.
    const auto colourAt = [](int column, int row) { return (column * 5 + row * 3 + 1) % 16; };
    for (int row = 0; row < height; ++row) {
      for (int column = 0; column < width; ++column) {
        display.frame.setPixel(100 + column, 200 + row, colourAt(column, row));
      }
    }
    const std::vector<std::uint8_t> record =
        getImage(display.frame, 100, 200, 100 + width - 1, 202);
    // Four header bytes, then four planes for each row, each rounded up to whole bytes: width 13
    // takes 2 bytes a plane, so 4 + 4 * 3 * 2 = 28.
    ASSERT_EQ(record.size(), static_cast<std::size_t>(4 + 4 * height * ((width + 7) / 8)));
    // Width and height are stored low byte first.
    EXPECT_EQ(record[0] | record[1] << 8, width);
    EXPECT_EQ(record[2] | record[3] << 8, height);

    paintScreen(display.frame, 7);
    ASSERT_TRUE(putImage(display.frame, 300, 7, record));
    Picture expected(640, 480, 7);
    for (int row = 0; row < height; ++row) {
      for (int column = 0; column < width; ++column) {
        expected.set(300 + column, 7 + row, colourAt(column, row));
      }
    }
    EXPECT_TRUE(showsPicture(display.frame, expected));
  }
}

TEST_F(PlanarImageTest, GetImageReadsOffScreenPixelsAsZero) {
  paintScreen(display.frame, 7);
  display.frame.setPixel(0, 0, 5);
  display.frame.setPixel(1, 0, 6);
  // Columns -2 to 1 and rows -1 to 0, so only the right half of the lower row is on the screen.
  const std::vector<std::uint8_t> record = getImage(display.frame, -2, -1, 1, 0);  // 4 x 2
  ASSERT_EQ(record.size(), 4u + 4 * 2);
  // The captured pixels are wiped and the record is drawn well inside the screen, where every one
  // of its pixels can be read back.
  display.clearScreen();
  ASSERT_TRUE(putImage(display.frame, 50, 50, record));
  const int want[2][4] = {{0, 0, 0, 0}, {0, 0, 5, 6}};
  for (int row = 0; row < 2; ++row) {
    for (int column = 0; column < 4; ++column) {
      EXPECT_EQ(display.frame.getPixel(50 + column, 50 + row), want[row][column])
          << column << ", " << row;
    }
  }
}

TEST_F(PlanarImageTest, PutImageRefusesRecordsThatLeaveTheScreenOrFallShort) {
  const std::vector<std::uint8_t> image(4 + 4 * 3, 0xFF);  // 5 x 3 of index 15
  // Rewrites only the header and keeps the 12 data bytes, so the size claimed can disagree with
  // the bytes present. A width of -1 is stored as 0xFF 0xFF.
  auto sized = [&](int width, int height) {
    auto record = image;
    record[0] = static_cast<std::uint8_t>(width & 0xFF);
    record[1] = static_cast<std::uint8_t>((width >> 8) & 0xFF);
    record[2] = static_cast<std::uint8_t>(height & 0xFF);
    record[3] = static_cast<std::uint8_t>((height >> 8) & 0xFF);
    return record;
  };
  // A valid record, so the first four cases fail by position alone: 636 + 5 is 641, past 640, and
  // 478 + 3 is 481, past 480.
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
    EXPECT_FALSE(putImage(display.frame, c.x, c.y, c.record)) << c.name;
    // A refusal must come before any drawing; even the part that would fit may not appear.
    EXPECT_TRUE(showsPicture(display.frame, Picture(640, 480, 0))) << c.name;
  }
  display.clearScreen();
  // 635 + 5 = 640 and 477 + 3 = 480, so the last pixel lands on 639, 479. This shows the limits
  // are not one too strict.
  EXPECT_TRUE(putImage(display.frame, 635, 477, fiveByThree)) << "fits the corner exactly";
  EXPECT_EQ(display.frame.getPixel(639, 479), 15);
  EXPECT_EQ(display.frame.getPixel(635, 477), 15);
}

// The row decoder that putImage uses must read every record exactly as the plain one-pixel-at-a-
// time reading of the layout does, whatever the width, the padding bits and the position.
TEST_F(PlanarImageTest, PutImageAgreesWithThePixelByPixelReadingOfRandomRecords) {
  // The fixed seed gives the same 500 records on each run, so a failure can be repeated.
  std::mt19937 random(20261222);
  for (int trial = 0; trial < 500; ++trial) {
    const int width = 1 + static_cast<int>(random() % 70);
    const int height = 1 + static_cast<int>(random() % 9);
    std::vector<std::uint8_t> record(planarImageBytes(width, height));
    // Fills the whole record, spare bits included; the header is then overwritten with the true
    // size. Sizes stay below 256, so their high bytes are 0.
    for (std::uint8_t& byte : record) byte = static_cast<std::uint8_t>(random());
    record[0] = static_cast<std::uint8_t>(width);
    record[1] = 0;
    record[2] = static_cast<std::uint8_t>(height);
    record[3] = 0;
    // The + 1 lets the image touch the right edge: at width 70, x runs from 0 to 570.
    const int x = static_cast<int>(random() % static_cast<unsigned>(640 - width + 1));
    const int y = static_cast<int>(random() % static_cast<unsigned>(480 - height + 1));
    SCOPED_TRACE(testing::Message() << width << " x " << height << " at " << x << ", " << y);

    paintScreen(display.frame, 7);
    ASSERT_TRUE(putImage(display.frame, x, y, record));
    Picture expected(640, 480, 7);
    for (int row = 0; row < height; ++row) {
      for (int column = 0; column < width; ++column) {
        // planarImagePixel is the plain reading that the row decoder is held to.
        expected.set(x + column, y + row, planarImagePixel(record, column, row));
      }
    }
    ASSERT_TRUE(showsPicture(display.frame, expected));
  }
}

}  // namespace
}  // namespace korva
