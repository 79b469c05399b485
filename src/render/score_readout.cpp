// Drawing a number with the digit glyphs.
#include "render/score_readout.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>

namespace korva {

namespace {
// A cell is 8 pixels wide, so two pixel columns between neighbouring digits stay untouched.
constexpr int kDigitSpacing = 10;
}  // namespace

void drawNumber(Framebuffer& frame, const DigitCells& digits, int x, int y, std::int64_t value) {
  // The number's text starts with a sign position (blank or minus) that is never drawn, so only
  // the digits of the magnitude appear, the first at x. Unsigned, so the most negative value
  // has a magnitude too.
  const std::uint64_t magnitude =
      value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  std::array<char, 20> text;
  const char* end = std::to_chars(text.data(), text.data() + text.size(), magnitude).ptr;
  if (y < 0 || y + kGlyphHeight > frame.height()) return;

  // The cells that lie wholly on the screen, found once; then the number is copied row by row.
  struct Cell {
    std::size_t left;
    const DigitCell* glyph;
  };
  std::array<Cell, 20> cells;
  std::size_t count = 0;
  int cellX = x;
  for (const char* digit = text.data(); digit != end; ++digit, cellX += kDigitSpacing) {
    const auto& glyph = digits[static_cast<std::size_t>(*digit - '0')];
    if (!glyph || cellX < 0 || cellX + kGlyphWidth > frame.width()) continue;
    cells[count++] = {static_cast<std::size_t>(cellX), &*glyph};
  }
  if (count == 0) return;
  std::uint8_t* line = frame.writableRows(y, kGlyphHeight).data();
  const auto width = static_cast<std::size_t>(frame.width());
  for (std::size_t from = 0; from < kGlyphWidth * kGlyphHeight; from += kGlyphWidth) {
    for (std::size_t k = 0; k < count; ++k) {
      std::memcpy(line + cells[k].left, cells[k].glyph->data() + from, kGlyphWidth);
    }
    line += width;
  }
}

}  // namespace korva
