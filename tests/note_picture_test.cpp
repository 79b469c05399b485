// The notes' picture: each line's letters from the game's font at their places on a black band
// of its own, in the line's colour, the lines stacked with the last lowest and each band
// centred, the rest clear; the meter's lines above on one band, each from its left edge.
#include "platform/note_picture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/font.h"

namespace korva {
namespace {

constexpr int kBandHeight = kFontGlyphHeight + 2 * kNoteBorder;

std::uint32_t at(const NotePicture& picture, int x, int y) {
  return picture.pixels[static_cast<std::size_t>(y * picture.width + x)];
}

// Whether the letters of `line` lie with their top left corner at (left, top): its colour's ink
// where the glyph has a bit, paper elsewhere in each cell.
void expectLetters(const NotePicture& picture, const NoteLine& line, int left, int top) {
  const std::uint32_t ink = 0xFF000000u | line.colour;
  for (std::size_t i = 0; i < line.text.size(); ++i) {
    const auto& glyph = cp437Font()[static_cast<unsigned char>(line.text[i])];
    for (int row = 0; row < kFontGlyphHeight; ++row) {
      for (int column = 0; column < kNoteLetterWidth; ++column) {
        const bool set = (glyph[static_cast<std::size_t>(row)] & (0x80 >> column)) != 0;
        const int x = left + static_cast<int>(i) * kNoteLetterWidth + column;
        ASSERT_EQ(at(picture, x, top + row), set ? ink : kNotePaper)
            << "\"" << line.text << "\" letter " << i << " at " << column << "," << row;
      }
    }
  }
}

// Whether the band of note line `line` (from 0), below `above` rows of meter, centred, holds
// exactly that line's glyphs in its ink on paper with clear on either side; an empty line's
// band is clear all through.
void expectBand(const NotePicture& picture, int line, const NoteLine& note, int above = 0) {
  const std::string& text = note.text;
  const int bandWidth = static_cast<int>(text.size()) * kNoteLetterWidth + 2 * kNoteBorder;
  const int left = (picture.width - bandWidth) / 2;
  const int top = above + line * kBandHeight;
  for (int y = top; y < top + kBandHeight; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      const bool inBand = !text.empty() && x >= left && x < left + bandWidth;
      const bool inLetters = x >= left + kNoteBorder && x < left + bandWidth - kNoteBorder &&
                             y >= top + kNoteBorder && y < top + kNoteBorder + kFontGlyphHeight;
      if (inLetters) continue;  // expectLetters looks at those
      ASSERT_EQ(at(picture, x, y), inBand ? kNotePaper : kNoteClear)
          << "line " << line << " at " << x << "," << y;
    }
  }
  expectLetters(picture, note, left + kNoteBorder, top + kNoteBorder);
}

TEST(NotePicture, NoLinesIsNoPicture) {
  EXPECT_TRUE(notePicture({}, {}).empty());
}

TEST(NotePicture, OneLineIsOneBandAroundItsLetters) {
  const std::vector<NoteLine> lines{"LINK UNSTEADY"};
  const NotePicture picture = notePicture({}, lines);
  EXPECT_EQ(picture.width, 13 * 8 + 8);
  EXPECT_EQ(picture.height, 16 + 8);
  expectBand(picture, 0, lines[0]);
}

TEST(NotePicture, LinesStackWithTheLastLowestEachCentredOnItsOwnBand) {
  const std::vector<NoteLine> lines{
      "PAUSED", {"ROUND 3 OF 12  1:23 / 4:56  1X", 0xFFFFFF}, "", {"AB", 0x55FF55}};
  const NotePicture picture = notePicture({}, lines);
  EXPECT_EQ(picture.width, static_cast<int>(lines[1].text.size()) * 8 + 8);
  EXPECT_EQ(picture.height, 4 * 24);
  for (int line = 0; line < 4; ++line) {
    expectBand(picture, line, lines[static_cast<std::size_t>(line)]);
  }
}

// The meter's lines share one band above the notes, each in its machine's colour from the band's
// left edge, so its columns line up; the band is centred and as wide as its longest line.
TEST(NotePicture, TheMeterIsOneBandAboveTheNotes) {
  const std::vector<NoteLine> meter{{"1 BLUE   HOST", 0x5555FF},
                                    {"3 RED    RTT 512 MS  LOSS  5%", 0xFF5555}};
  const std::vector<NoteLine> notes{"WAITING FOR MACHINE 3"};
  struct Case {
    const char* name;
    std::vector<NoteLine> notes;
  };
  for (const Case& c : {Case{"with a note", notes}, Case{"alone", {}}}) {
    SCOPED_TRACE(c.name);
    const NotePicture picture = notePicture(meter, c.notes);
    const int meterHeight = 2 * kFontGlyphHeight + 2 * kNoteBorder;
    EXPECT_EQ(picture.width, static_cast<int>(meter[1].text.size()) * 8 + 8);
    EXPECT_EQ(picture.height, meterHeight + static_cast<int>(c.notes.size()) * kBandHeight);
    expectLetters(picture, meter[0], kNoteBorder, kNoteBorder);
    expectLetters(picture, meter[1], kNoteBorder, kNoteBorder + kFontGlyphHeight);
    // Past the shorter meter line, paper to the band's edge.
    const int shortEnd = kNoteBorder + static_cast<int>(meter[0].text.size()) * 8;
    for (int x = shortEnd; x < picture.width; ++x) {
      ASSERT_EQ(at(picture, x, kNoteBorder + 3), kNotePaper) << x;
    }
    for (int line = 0; line < static_cast<int>(c.notes.size()); ++line) {
      expectBand(picture, line, c.notes[static_cast<std::size_t>(line)], meterHeight);
    }
  }
}

}  // namespace
}  // namespace korva
