// Laying out the notes' lines.
#include "platform/note_picture.h"

#include <algorithm>

#include "platform/font.h"

namespace korva {
namespace {

constexpr int kBandHeight = kFontGlyphHeight + 2 * kNoteBorder;

int lettersWidth(std::size_t letters) {
  return static_cast<int>(letters) * kNoteLetterWidth;
}

class Canvas {
 public:
  explicit Canvas(NotePicture& picture) : picture_(picture) {}
  std::uint32_t& at(int x, int y) {
    return picture_.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(picture_.width) +
                           static_cast<std::size_t>(x)];
  }
  void paper(int left, int top, int width, int height) {
    for (int y = top; y < top + height; ++y) {
      for (int x = left; x < left + width; ++x) at(x, y) = kNotePaper;
    }
  }
  // The line's letters with their top left corner at (x, y).
  void letters(const NoteLine& line, int x, int y) {
    const std::uint32_t ink = 0xFF000000u | (line.colour & 0xFFFFFFu);
    const auto& font = cp437Font();
    for (std::size_t i = 0; i < line.text.size(); ++i) {
      const FontGlyph& glyph = font[static_cast<unsigned char>(line.text[i])];
      for (int row = 0; row < kFontGlyphHeight; ++row) {
        for (int column = 0; column < kNoteLetterWidth; ++column) {
          if ((glyph[static_cast<std::size_t>(row)] & (0x80 >> column)) == 0) continue;
          at(x + lettersWidth(i) + column, y + row) = ink;
        }
      }
    }
  }

 private:
  NotePicture& picture_;
};

}  // namespace

NotePicture notePicture(std::span<const NoteLine> meter, std::span<const NoteLine> notes) {
  NotePicture picture;
  if (meter.empty() && notes.empty()) return picture;
  std::size_t longest = 0;
  for (const NoteLine& line : meter) longest = std::max(longest, line.text.size());
  const std::size_t meterLetters = longest;
  for (const NoteLine& line : notes) longest = std::max(longest, line.text.size());
  const int meterHeight =
      meter.empty() ? 0 : static_cast<int>(meter.size()) * kFontGlyphHeight + 2 * kNoteBorder;
  picture.width = lettersWidth(longest) + 2 * kNoteBorder;
  picture.height = meterHeight + static_cast<int>(notes.size()) * kBandHeight;
  picture.pixels.assign(
      static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height),
      kNoteClear);
  Canvas canvas(picture);
  if (!meter.empty()) {
    const int bandWidth = lettersWidth(meterLetters) + 2 * kNoteBorder;
    const int left = (picture.width - bandWidth) / 2;
    canvas.paper(left, 0, bandWidth, meterHeight);
    int y = kNoteBorder;
    for (const NoteLine& line : meter) {
      canvas.letters(line, left + kNoteBorder, y);
      y += kFontGlyphHeight;
    }
  }
  int top = meterHeight;
  for (const NoteLine& line : notes) {
    const int bandWidth = lettersWidth(line.text.size()) + 2 * kNoteBorder;
    const int left = (picture.width - bandWidth) / 2;
    if (!line.text.empty()) canvas.paper(left, top, bandWidth, kBandHeight);
    canvas.letters(line, left + kNoteBorder, top + kNoteBorder);
    top += kBandHeight;
  }
  return picture;
}

}  // namespace korva
