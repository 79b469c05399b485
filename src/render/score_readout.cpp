// Drawing a number with the digit glyphs.
#include "render/score_readout.h"

#include <array>
#include <charconv>

namespace korva {

namespace {
// A cell is 8 pixels wide, so two pixel columns between neighbouring digits stay untouched.
constexpr int kDigitSpacing = 10;
}  // namespace

void drawNumber(Display& display, const DigitGlyphs& glyphs, int x, int y, std::int64_t value) {
  // The number's text starts with a sign position (blank or minus) that is never drawn, so only
  // the digits of the magnitude appear, the first at x. Unsigned, so the most negative value
  // has a magnitude too.
  const std::uint64_t magnitude =
      value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  std::array<char, 20> digits{};
  const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), magnitude).ptr;
  int cellX = x;
  for (const char* digit = digits.data(); digit != end; ++digit) {
    display.putImage(cellX, y, glyphs.slots[static_cast<std::size_t>(*digit - '0')]);
    cellX += kDigitSpacing;
  }
}

}  // namespace korva
