// The score readout: which glyphs land where, and that nothing else on the screen changes.
#include "render/score_readout.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <ostream>
#include <string_view>
#include <vector>

#include "platform/display.h"
#include "support/round_fixtures.h"

namespace korva {
namespace {

using round_test::distinctGlyphPixel;
using round_test::distinctGlyphs;

// Never 0, so a glyph's colour-0 pixels can be told from an untouched background.
int backgroundPixel(int x, int y) {
  return 1 + (7 * x + 3 * y) % 15;
}

struct ReadoutCase {
  std::string_view name;
  int x;
  int y;
  std::vector<std::int64_t> values;      // drawn one after another
  std::vector<std::string_view> digits;  // what each one shows; a blank is a cell not drawn
};

void PrintTo(const ReadoutCase& c, std::ostream* out) {
  *out << c.name;
}

class ScoreReadout : public testing::TestWithParam<ReadoutCase> {};

TEST_P(ScoreReadout, DrawsTheMagnitudesDigitsTenPixelsApartAndTouchesNothingElse) {
  const ReadoutCase& c = GetParam();
  Display display;
  display.setMode(DisplayMode::Graphics640x480);
  std::vector<int> expected(640 * 480);
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) {
      display.frame.setPixel(x, y, backgroundPixel(x, y));
      expected[static_cast<std::size_t>(y * 640 + x)] = backgroundPixel(x, y);
    }
  }
  const DigitCells digits = decodeDigitGlyphs(distinctGlyphs());

  for (std::size_t drawn = 0; drawn < c.values.size(); ++drawn) {
    drawNumber(display.frame, digits, c.x, c.y, c.values[drawn]);
    // The digits of the number replace their whole cells; the two columns between cells and
    // everything right of the last digit keep what they showed. A cell that would leave the
    // screen is not drawn at all.
    for (std::size_t k = 0; k < c.digits[drawn].size(); ++k) {
      if (c.digits[drawn][k] == ' ') continue;
      const int digit = c.digits[drawn][k] - '0';
      for (int row = 0; row < 16; ++row) {
        for (int column = 0; column < 8; ++column) {
          const int x = c.x + 10 * static_cast<int>(k) + column;
          expected[static_cast<std::size_t>((c.y + row) * 640 + x)] =
              distinctGlyphPixel(digit, column, row);
        }
      }
    }
  }

  int wrong = 0;
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) {
      const int want = expected[static_cast<std::size_t>(y * 640 + x)];
      if (display.frame.getPixel(x, y) != want && ++wrong <= 5) {
        ADD_FAILURE() << "(" << x << ", " << y << ") shows " << display.frame.getPixel(x, y)
                      << ", expected " << want;
      }
    }
  }
  EXPECT_EQ(wrong, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Values, ScoreReadout,
    testing::Values(ReadoutCase{"Zero", 68, 14, {0}, {"0"}},
                    ReadoutCase{"NineThenTen", 68, 46, {9, 10}, {"9", "10"}},
                    ReadoutCase{"Largest16Bit", 68, 78, {32767}, {"32767"}},
                    ReadoutCase{"NegativeShowsNoSign", 68, 110, {-5}, {"5"}},
                    ReadoutCase{"Most16BitNegative", 3, 0, {-32768}, {"32768"}},
                    ReadoutCase{
                        "SixDigitScore", kScoreReadoutX, scoreReadoutY(4), {567890}, {"567890"}},
                    ReadoutCase{"Largest32BitScore", 68, 300, {2147483647}, {"2147483647"}},
                    ReadoutCase{"Most64BitNegative",
                                0,
                                464,
                                {std::numeric_limits<std::int64_t>::min()},
                                {"9223372036854775808"}},
                    ReadoutCase{"RunsOffTheRightEdge", 600, 14, {12345}, {"1234"}},
                    ReadoutCase{"StartsLeftOfTheScreen", -5, 14, {987}, {" 87"}},
                    ReadoutCase{"BelowTheBottom", 68, 470, {7}, {""}}),
    [](const testing::TestParamInfo<ReadoutCase>& param) { return std::string{param.param.name}; });

}  // namespace
}  // namespace korva
