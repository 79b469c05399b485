// The notes' own picture: its size from the widest line, the meter's lines from the left edge
// above the notes, each note centred, every letter in its line's colour on the black band.
#include "platform/note_picture.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "platform/font.h"

namespace korva {
namespace {

// Where a line's first letter goes, in letters from the band's left edge (half letters for a
// centred line with an odd number of letters to spare), and its row.
struct Placed {
  NoteLine line;
  int halfLettersIn;
  int row;
};

// The cell of each letter holds its glyph exactly: ink where the font has a bit, paper elsewhere.
void expectLetters(const NotePicture& picture, const Placed& placed, const std::string& name) {
  const auto& font = cp437Font();
  const std::uint32_t ink = 0xFF000000u | placed.line.colour;
  for (std::size_t i = 0; i < placed.line.text.size(); ++i) {
    const FontGlyph& glyph = font[static_cast<unsigned char>(placed.line.text[i])];
    const int left = kNoteBorder + placed.halfLettersIn * kNoteLetterWidth / 2 +
                     static_cast<int>(i) * kNoteLetterWidth;
    const int top = kNoteBorder + placed.row * kFontGlyphHeight;
    for (int y = 0; y < kFontGlyphHeight; ++y) {
      for (int x = 0; x < kNoteLetterWidth; ++x) {
        const bool set = (glyph[static_cast<std::size_t>(y)] & (0x80 >> x)) != 0;
        const std::uint32_t pixel =
            picture.pixels[static_cast<std::size_t>((top + y) * picture.width + left + x)];
        ASSERT_EQ(pixel, set ? ink : kNotePaper) << name << ": letter " << i << " of \""
                                                 << placed.line.text << "\" at " << x << "," << y;
      }
    }
  }
}

TEST(NotePicture, LinesAreLaidOutOnTheBand) {
  const NoteLine waiting{"WAITING FOR MACHINE 3", kNoteColour};
  const NoteLine left{"MACHINE 4 LEFT", 0xFFFFFF};
  const NoteLine blue{"1 BLUE   RTT  12 MS", 0x5555FF};
  const NoteLine red{"3 RED    RTT 512 MS  LOSS 5%", 0xFF5555};
  struct Case {
    const char* name;
    std::vector<NoteLine> meter;
    std::vector<NoteLine> notes;
    std::size_t widest;
    std::vector<Placed> placed;
  };
  const Case cases[] = {
      {"one note", {}, {waiting}, 21, {{waiting, 0, 0}}},
      {"two notes, the shorter centred", {}, {waiting, left}, 21, {{waiting, 0, 0}, {left, 7, 1}}},
      {"the meter above a note, from the left edge",
       {blue, red},
       {left},
       28,
       {{blue, 0, 0}, {red, 0, 1}, {left, 14, 2}}},
      {"the meter alone", {red}, {}, 28, {{red, 0, 0}}},
  };
  for (const Case& c : cases) {
    const NotePicture picture = notePicture(c.meter, c.notes);
    const int rows = static_cast<int>(c.meter.size() + c.notes.size());
    ASSERT_EQ(picture.width, static_cast<int>(c.widest) * kNoteLetterWidth + 2 * kNoteBorder)
        << c.name;
    ASSERT_EQ(picture.height, rows * kFontGlyphHeight + 2 * kNoteBorder) << c.name;
    ASSERT_EQ(picture.pixels.size(), static_cast<std::size_t>(picture.width * picture.height));
    for (const Placed& placed : c.placed) expectLetters(picture, placed, c.name);
    // The band around the letters is paper all the way round.
    for (int x = 0; x < picture.width; ++x) {
      for (const int y : {0, kNoteBorder - 1, picture.height - kNoteBorder, picture.height - 1}) {
        ASSERT_EQ(picture.pixels[static_cast<std::size_t>(y * picture.width + x)], kNotePaper)
            << c.name << " at " << x << "," << y;
      }
    }
  }
}

TEST(NotePicture, NothingToShowIsNoPicture) {
  EXPECT_TRUE(notePicture({}, {}).empty());
  EXPECT_TRUE(notePicture({{""}}, {{""}}).empty()) << "lines without letters show nothing";
}

}  // namespace
}  // namespace korva
