// Drawing a number with the digit glyphs.
#include "render/score_readout.h"

#include <array>
#include <bit>
#include <charconv>
#include <cstring>

namespace korva {

namespace {
// A cell is 8 pixels wide, so two pixel columns between neighbouring digits stay untouched.
constexpr int kDigitSpacing = 10;

std::uint64_t magnitudeOf(std::int64_t value) {
  // The number's text starts with a sign position (blank or minus) that is never drawn, so only
  // the digits of the magnitude appear. Unsigned, so the most negative value has a magnitude too.
  return value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
}

// The digits of a number's magnitude, most significant first.
struct MagnitudeText {
  std::array<char, 20> chars;
  std::size_t length;
};

MagnitudeText magnitudeText(std::uint64_t magnitude) {
  MagnitudeText text;
  const char* end =
      std::to_chars(text.chars.data(), text.chars.data() + text.chars.size(), magnitude).ptr;
  text.length = static_cast<std::size_t>(end - text.chars.data());
  return text;
}

// Ten to the powers 0 to 19, all a 64-bit magnitude can reach.
constexpr std::array<std::uint64_t, 20> kPowersOfTen = [] {
  std::array<std::uint64_t, 20> powers{};
  std::uint64_t power = 1;
  for (std::uint64_t& entry : powers) {
    entry = power;
    power *= 10;
  }
  return powers;
}();

// Without a chain of divisions, which would cost more than the digit it saves drawing: the bit
// width tells the count to within one (1233 / 4096 is just over log10 2), one comparison the rest.
int digitCount(std::uint64_t magnitude) {
  const auto estimate = static_cast<std::size_t>(std::bit_width(magnitude) * 1233 >> 12);
  const int count = static_cast<int>(estimate) + (magnitude >= kPowersOfTen[estimate] ? 1 : 0);
  return count == 0 ? 1 : count;
}

// The digit cells of one number's row on the screen; the rows are asked for only when a cell is
// drawn, so a number that changes no cell leaves the picture's revision alone.
class DigitRow {
 public:
  DigitRow(Framebuffer& frame, const DigitCells& digits, int y)
      : frame_(frame), digits_(digits), y_(y) {}

  bool onScreen() const { return y_ >= 0 && y_ + kGlyphHeight <= frame_.height(); }

  // Each cell that lies wholly on the screen is copied row by row from its decoded glyph.
  void draw(int cellX, int digit) {
    const auto& glyph = digits_[static_cast<std::size_t>(digit)];
    if (!glyph || cellX < 0 || cellX + kGlyphWidth > frame_.width()) return;
    if (top_ == nullptr) top_ = frame_.writableRows(y_, kGlyphHeight).data();
    const auto width = static_cast<std::size_t>(frame_.width());
    std::uint8_t* line = top_ + cellX;
    const std::uint8_t* from = glyph->data();
    // Unrolled, the sixteen copies of a cell go out without a loop's bookkeeping between them.
#pragma GCC unroll 16
    for (int row = 0; row < kGlyphHeight; ++row, line += width, from += kGlyphWidth) {
      std::memcpy(line, from, kGlyphWidth);
    }
  }

 private:
  Framebuffer& frame_;
  const DigitCells& digits_;
  int y_;
  std::uint8_t* top_ = nullptr;
};

// Draws the digits of |magnitude|, the first at x, except those |onScreen| already shows in the
// same cell.
void drawDigits(DigitRow& row, int x, std::uint64_t magnitude,
                const std::optional<std::uint64_t>& onScreen) {
  const MagnitudeText text = magnitudeText(magnitude);
  const MagnitudeText before = magnitudeText(onScreen.value_or(0));
  int cellX = x;
  for (std::size_t k = 0; k < text.length; ++k, cellX += kDigitSpacing) {
    if (onScreen && k < before.length && before.chars[k] == text.chars[k]) continue;
    row.draw(cellX, text.chars[k] - '0');
  }
}

}  // namespace

void drawNumber(Framebuffer& frame, const DigitCells& digits, int x, int y, std::int64_t value) {
  DigitRow row(frame, digits, y);
  if (row.onScreen()) drawDigits(row, x, magnitudeOf(value), std::nullopt);
}

void redrawNumber(Framebuffer& frame, const DigitCells& digits, int x, int y, std::int64_t value,
                  std::optional<std::int64_t>& shown) {
  // Skipping a cell that shows the same digit leaves the pixels its copy would write; a cell
  // drawNumber would skip (off the screen, or a digit without a glyph) is skipped alike.
  DigitRow row(frame, digits, y);
  if (row.onScreen() && shown != value) {
    std::uint64_t now = magnitudeOf(value);
    const int length = digitCount(now);
    if (shown && digitCount(magnitudeOf(*shown)) == length) {
      // Of the same length, so a digit counted from the right is in the same cell in both. A
      // step adds one point, so most often only the last digit differs: walking from the right
      // ends where what is left of both agrees.
      std::uint64_t before = magnitudeOf(*shown);
      int cellX = x + kDigitSpacing * (length - 1);
      for (; now != before; cellX -= kDigitSpacing, now /= 10, before /= 10) {
        if (now % 10 != before % 10) row.draw(cellX, static_cast<int>(now % 10));
      }
    } else {
      const std::optional<std::uint64_t> before =
          shown ? std::optional{magnitudeOf(*shown)} : std::nullopt;
      drawDigits(row, x, now, before);
    }
  }
  shown = value;
}

}  // namespace korva
