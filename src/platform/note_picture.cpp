// The notes' picture.
#include "platform/note_picture.h"

#include <algorithm>
#include <cstddef>
#include <string>

#include "platform/font.h"

namespace korva {
namespace {

void drawLine(NotePicture& picture, const NoteLine& line, int x, int y) {
  const auto& font = cp437Font();
  const std::uint32_t ink = 0xFF000000u | (line.colour & 0xFFFFFFu);
  for (std::size_t i = 0; i < line.text.size(); ++i) {
    const FontGlyph& glyph = font[static_cast<unsigned char>(line.text[i])];
    for (int row = 0; row < kFontGlyphHeight; ++row) {
      for (int column = 0; column < kNoteLetterWidth; ++column) {
        if ((glyph[static_cast<std::size_t>(row)] & (0x80 >> column)) == 0) continue;
        const int px = x + static_cast<int>(i) * kNoteLetterWidth + column;
        const int py = y + row;
        picture.pixels[static_cast<std::size_t>(py * picture.width + px)] = ink;
      }
    }
  }
}

}  // namespace

NotePicture notePicture(const std::vector<NoteLine>& meter, const std::vector<NoteLine>& notes) {
  std::size_t widest = 0;
  for (const auto* lines : {&meter, &notes}) {
    for (const NoteLine& line : *lines) widest = std::max(widest, line.text.size());
  }
  const std::size_t count = meter.size() + notes.size();
  NotePicture picture;
  if (count == 0 || widest == 0) return picture;
  picture.width = static_cast<int>(widest) * kNoteLetterWidth + 2 * kNoteBorder;
  picture.height = static_cast<int>(count) * kFontGlyphHeight + 2 * kNoteBorder;
  picture.pixels.assign(static_cast<std::size_t>(picture.width * picture.height), kNotePaper);
  int y = kNoteBorder;
  for (const NoteLine& line : meter) {
    drawLine(picture, line, kNoteBorder, y);
    y += kFontGlyphHeight;
  }
  for (const NoteLine& line : notes) {
    const int room = static_cast<int>(widest - line.text.size()) * kNoteLetterWidth;
    drawLine(picture, line, kNoteBorder + room / 2, y);
    y += kFontGlyphHeight;
  }
  return picture;
}

}  // namespace korva
