// The notes' picture: each line's letters from the game's font at their places on a black band
// of its own, the lines stacked with the last lowest and each band centred, the rest clear.
#include "platform/note_picture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/font.h"

namespace korva {
namespace {

std::uint32_t at(const NotePicture& picture, int x, int y) {
  return picture.pixels[static_cast<std::size_t>(y * picture.width + x)];
}

// Whether the band of line `line` (from 0), centred, holds exactly that text's glyphs in ink on
// paper with clear on either side; an empty line's band is clear all through.
void expectBand(const NotePicture& picture, int line, const std::string& text) {
  const int bandHeight = kFontGlyphHeight + 2 * kNoteBorder;
  const int bandWidth = static_cast<int>(text.size()) * kNoteLetterWidth + 2 * kNoteBorder;
  const int left = (picture.width - bandWidth) / 2;
  const int top = line * bandHeight;
  for (int y = top; y < top + bandHeight; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      std::uint32_t expected = kNoteClear;
      if (!text.empty() && x >= left && x < left + bandWidth) {
        expected = kNotePaper;
        const int column = x - left - kNoteBorder;
        const int row = y - top - kNoteBorder;
        if (column >= 0 && row >= 0 && row < kFontGlyphHeight &&
            column < static_cast<int>(text.size()) * kNoteLetterWidth) {
          const auto& glyph = cp437Font()[static_cast<unsigned char>(
              text[static_cast<std::size_t>(column / kNoteLetterWidth)])];
          if ((glyph[static_cast<std::size_t>(row)] & (0x80 >> (column % kNoteLetterWidth))) != 0) {
            expected = kNoteInk;
          }
        }
      }
      ASSERT_EQ(at(picture, x, y), expected) << "line " << line << " at " << x << "," << y;
    }
  }
}

TEST(NotePicture, NoLinesIsNoPicture) {
  EXPECT_TRUE(notePicture(std::vector<std::string>{}).empty());
}

TEST(NotePicture, OneLineIsOneBandAroundItsLetters) {
  const std::vector<std::string> lines{"LINK UNSTEADY"};
  const NotePicture picture = notePicture(lines);
  EXPECT_EQ(picture.width, 13 * 8 + 8);
  EXPECT_EQ(picture.height, 16 + 8);
  expectBand(picture, 0, lines[0]);
}

TEST(NotePicture, LinesStackWithTheLastLowestEachCentredOnItsOwnBand) {
  const std::vector<std::string> lines{"PAUSED", "ROUND 3 OF 12  1:23 / 4:56  1X", "", "AB"};
  const NotePicture picture = notePicture(lines);
  EXPECT_EQ(picture.width, static_cast<int>(lines[1].size()) * 8 + 8);
  EXPECT_EQ(picture.height, 4 * 24);
  for (int line = 0; line < 4; ++line)
    expectBand(picture, line, lines[static_cast<std::size_t>(line)]);
}

}  // namespace
}  // namespace korva
