// Laying out the notes' lines.
#include "platform/note_picture.h"

#include <algorithm>

#include "platform/font.h"

namespace korva {

NotePicture notePicture(std::span<const std::string> lines) {
  NotePicture picture;
  if (lines.empty()) return picture;
  std::size_t longest = 0;
  for (const std::string& line : lines) longest = std::max(longest, line.size());
  const int bandHeight = kFontGlyphHeight + 2 * kNoteBorder;
  picture.width = static_cast<int>(longest) * kNoteLetterWidth + 2 * kNoteBorder;
  picture.height = static_cast<int>(lines.size()) * bandHeight;
  picture.pixels.assign(
      static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height),
      kNoteClear);
  const auto& font = cp437Font();
  int top = 0;
  for (const std::string& line : lines) {
    const int bandWidth = static_cast<int>(line.size()) * kNoteLetterWidth + 2 * kNoteBorder;
    const int left = (picture.width - bandWidth) / 2;
    const auto at = [&](int x, int y) -> std::uint32_t& {
      return picture.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(picture.width) +
                            static_cast<std::size_t>(x)];
    };
    if (!line.empty()) {
      for (int y = top; y < top + bandHeight; ++y) {
        for (int x = left; x < left + bandWidth; ++x) at(x, y) = kNotePaper;
      }
    }
    for (std::size_t i = 0; i < line.size(); ++i) {
      const FontGlyph& glyph = font[static_cast<unsigned char>(line[i])];
      for (int row = 0; row < kFontGlyphHeight; ++row) {
        for (int column = 0; column < kNoteLetterWidth; ++column) {
          if ((glyph[static_cast<std::size_t>(row)] & (0x80 >> column)) == 0) continue;
          at(left + kNoteBorder + static_cast<int>(i) * kNoteLetterWidth + column,
             top + kNoteBorder + row) = kNoteInk;
        }
      }
    }
    top += bandHeight;
  }
  return picture;
}

}  // namespace korva
