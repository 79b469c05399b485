// Which rows a window must convert and send again to show the framebuffer, and converting just
// those rows.
#include "platform/frame_conversion.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace korva {
namespace {

using Runs = std::vector<RowRun>;

// An offset divided by the width of 8 gives its row, and an expected run is the first row followed
// by the number of rows. Offsets 8, 24 and 32 lie in rows 1, 3 and 4, so they give {1, 1} and {3,
// 2}.
TEST(ChangedRows, RunsOfTheRowsThatDiffer) {
  constexpr int kWidth = 8;
  constexpr int kRows = 6;
  struct Case {
    const char* name;
    std::vector<int> changedPixels;  // offsets into the picture
    Runs expected;
  };
  const Case cases[] = {
      {"nothing", {}, {}},
      {"a row's first pixel", {2 * kWidth}, {{2, 1}}},
      {"a row's last pixel", {3 * kWidth + kWidth - 1}, {{3, 1}}},
      {"the first and last rows", {0, kRows * kWidth - 1}, {{0, 1}, {5, 1}}},
      {"neighbouring rows are one run", {1 * kWidth + 3, 2 * kWidth, 3 * kWidth + 7}, {{1, 3}}},
      {"a gap of one row parts runs", {1 * kWidth, 3 * kWidth, 4 * kWidth}, {{1, 1}, {3, 2}}},
      {"every row", {0, 8, 16, 24, 32, 40}, {{0, 6}}},
  };
  for (const Case& c : cases) {
    // Both pictures start out equal, so the listed offsets are the whole difference between them.
    const std::vector<std::uint8_t> before(kWidth * kRows, 3);
    std::vector<std::uint8_t> after = before;
    for (const int at : c.changedPixels) after[static_cast<std::size_t>(at)] = 4;
    EXPECT_EQ(changedRows(before, after, kWidth), c.expected) << c.name;
  }
}

class ShownPictureTest : public testing::Test {
 protected:
  ShownPictureTest() { frame.setMode(DisplayMode::Graphics320x200); }
  Framebuffer frame;
  ShownPicture shown;
};

TEST_F(ShownPictureTest, EverythingFirstThenOnlyWhatChanged) {
  // The first call has nothing to compare with and returns all 200 rows. It also records the
  // picture, which is why the second call returns no runs.
  EXPECT_EQ(shown.show(frame), (Runs{{0, 200}}));
  EXPECT_EQ(shown.show(frame), Runs{});
  frame.setPixel(10, 7, 5);
  frame.setPixel(319, 8, 5);
  EXPECT_EQ(shown.show(frame), (Runs{{7, 2}}));
  // What was sent is what the window holds now: showing again sends nothing, and putting a
  // pixel back is a change too.
  EXPECT_EQ(shown.show(frame), Runs{});
  frame.setPixel(10, 7, 0);
  EXPECT_EQ(shown.show(frame), (Runs{{7, 1}}));
}

TEST_F(ShownPictureTest, EveryRowAfterWhatChangesEveryPixelsColour) {
  struct Case {
    const char* name;
    std::function<void(Framebuffer&, ShownPicture&)> change;
    int rows;
  };
  // No pixel is drawn in this test, so comparing pixel values alone would miss the palette change
  // and the lost picture.
  const Case cases[] = {
      {"a palette entry", [](Framebuffer& f, ShownPicture&) { f.setPaletteEntry(3, 0x3F); }, 200},
      {"a change of mode",
       [](Framebuffer& f, ShownPicture&) { f.setMode(DisplayMode::Graphics640x480); }, 480},
      {"the window lost its picture", [](Framebuffer&, ShownPicture& s) { s.forget(); }, 200},
  };
  for (const Case& c : cases) {
    // The second case leaves the frame at 480 rows. Going back to 320 x 200 and showing once
    // settles that before the next change.
    frame.setMode(DisplayMode::Graphics320x200);
    shown.show(frame);
    c.change(frame, shown);
    EXPECT_EQ(shown.show(frame), (Runs{{0, c.rows}})) << c.name;
    EXPECT_EQ(shown.show(frame), Runs{}) << c.name << ", shown again";
  }
}

TEST(ConvertRows, ConvertsJustTheRunAtThePitchAsTheWholeFrameWould) {
  Framebuffer frame;
  frame.setMode(DisplayMode::Graphics320x200);
  // Since 7 and 16 share no factor, 16 neighbouring pixels take all 16 colours, entry 5 included.
  // The next row is shifted by one colour, so converting from the wrong row shows up.
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) frame.setPixel(x, y, (x * 7 + y) % 16);
  }
  frame.setPaletteEntry(5, 0x102030);
  std::vector<std::uint32_t> whole(320 * 200);
  convertFrame(frame, whole);

  constexpr std::size_t kPitch = 330;  // a texture's rows may be wider than the picture
  constexpr std::uint32_t kUntouched = 0x12345678;
  std::vector<std::uint32_t> rows(kPitch * 3, kUntouched);
  // Rows 40 to 42 are written from the start of the buffer, not at row 40's place in a whole
  // frame.
  convertRows(frame, {40, 3}, rows, kPitch);
  for (std::size_t row = 0; row < 3; ++row) {
    for (std::size_t x = 0; x < kPitch; ++x) {
      // Pixel 5 of the second row is rows[335] and must equal whole[41 * 320 + 5]. The ten entries
      // past the picture in each row must keep their old value.
      const std::uint32_t expected = x < 320 ? whole[(40 + row) * 320 + x] : kUntouched;
      ASSERT_EQ(rows[row * kPitch + x], expected) << "row " << 40 + row << ", x " << x;
    }
  }
}

}  // namespace
}  // namespace korva
