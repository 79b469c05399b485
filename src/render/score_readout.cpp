// Drawing a number with the digit glyphs.
#include "render/score_readout.h"

#include <array>
#include <charconv>
#include <cstring>

namespace korva {

namespace {
// A cell is 8 pixels wide, so two pixel columns between neighbouring digits stay untouched.
constexpr int kDigitSpacing = 10;

// The digits of a number's magnitude, most significant first.
struct MagnitudeText {
  std::array<char, 20> chars;
  std::size_t length;
};

MagnitudeText magnitudeText(std::int64_t value) {
  // The number's text starts with a sign position (blank or minus) that is never drawn, so only
  // the digits of the magnitude appear. Unsigned, so the most negative value has a magnitude too.
  const std::uint64_t magnitude =
      value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  MagnitudeText text;
  const char* end =
      std::to_chars(text.chars.data(), text.chars.data() + text.chars.size(), magnitude).ptr;
  text.length = static_cast<std::size_t>(end - text.chars.data());
  return text;
}

// Draws the digits of |text|, the first at x, except those |onScreen| already shows in the
// same cell.
void drawDigits(Framebuffer& frame, const DigitCells& digits, int x, int y,
                const MagnitudeText& text, const MagnitudeText* onScreen) {
  if (y < 0 || y + kGlyphHeight > frame.height()) return;

  // Each cell that lies wholly on the screen is copied row by row from its decoded glyph.
  const auto width = static_cast<std::size_t>(frame.width());
  std::uint8_t* top = nullptr;
  int cellX = x;
  for (std::size_t k = 0; k < text.length; ++k, cellX += kDigitSpacing) {
    const char digit = text.chars[k];
    if (onScreen != nullptr && k < onScreen->length && onScreen->chars[k] == digit) continue;
    const auto& glyph = digits[static_cast<std::size_t>(digit - '0')];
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

}  // namespace

void drawNumber(Framebuffer& frame, const DigitCells& digits, int x, int y, std::int64_t value) {
  drawDigits(frame, digits, x, y, magnitudeText(value), nullptr);
}

void redrawNumber(Framebuffer& frame, const DigitCells& digits, int x, int y, std::int64_t value,
                  std::optional<std::int64_t>& shown) {
  // Skipping a cell that shows the same digit leaves the pixels its copy would write; a cell
  // drawNumber would skip (off the screen, or a digit without a glyph) is skipped alike.
  if (shown) {
    if (*shown == value) return;
    const MagnitudeText before = magnitudeText(*shown);
    drawDigits(frame, digits, x, y, magnitudeText(value), &before);
  } else {
    drawDigits(frame, digits, x, y, magnitudeText(value), nullptr);
  }
  shown = value;
}

}  // namespace korva
