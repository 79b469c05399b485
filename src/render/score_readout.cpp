// Drawing a number with the digit glyphs.
#include "render/score_readout.h"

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

  // Each cell that lies wholly on the screen is copied row by row from its decoded glyph.
  const auto width = static_cast<std::size_t>(frame.width());
  std::uint8_t* top = nullptr;
  int cellX = x;
  for (const char* digit = text.data(); digit != end; ++digit, cellX += kDigitSpacing) {
    const auto& glyph = digits[static_cast<std::size_t>(*digit - '0')];
    if (!glyph || cellX < 0 || cellX + kGlyphWidth > frame.width()) continue;
    if (top == nullptr) top = frame.writableRows(y, kGlyphHeight).data();
    std::uint8_t* line = top + cellX;
    const std::uint8_t* from = glyph->data();
    // Unrolled, the sixteen copies of a cell go out without a loop's bookkeeping between them.
#pragma GCC unroll 16
    for (int row = 0; row < kGlyphHeight; ++row, line += width, from += kGlyphWidth) {
      std::memcpy(line, from, kGlyphWidth);
    }
  }
}

}  // namespace korva
