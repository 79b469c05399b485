// The score readout: which glyphs land where, and that nothing else on the screen changes.
#include "render/score_readout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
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

// Each value drawn whole with drawNumber, and, on a second screen, with redrawNumber from
// nothing known; the second must show exactly the first's picture after every draw.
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
  Display redrawn;
  redrawn.setMode(DisplayMode::Graphics640x480);
  redrawn.frame.restore(display.frame);
  std::optional<std::int64_t> shown;
  const DigitCells digits = decodeDigitGlyphs(distinctGlyphs());

  for (std::size_t drawn = 0; drawn < c.values.size(); ++drawn) {
    drawNumber(display.frame, digits, c.x, c.y, c.values[drawn]);
    redrawNumber(redrawn.frame, digits, c.x, c.y, c.values[drawn], shown);
    EXPECT_EQ(shown, c.values[drawn]);
    EXPECT_TRUE(std::ranges::equal(redrawn.frame.pixels(), display.frame.pixels()))
        << "drawing only the changed digits of " << c.values[drawn] << " differs";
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
    testing::Values(
        ReadoutCase{"Zero", 68, 14, {0}, {"0"}},
        ReadoutCase{"NineThenTen", 68, 46, {9, 10}, {"9", "10"}},
        ReadoutCase{"Largest16Bit", 68, 78, {32767}, {"32767"}},
        ReadoutCase{"NegativeShowsNoSign", 68, 110, {-5}, {"5"}},
        ReadoutCase{"Most16BitNegative", 3, 0, {-32768}, {"32768"}},
        ReadoutCase{"SixDigitScore", kScoreReadoutX, scoreReadoutY(4), {567890}, {"567890"}},
        ReadoutCase{"Largest32BitScore", 68, 300, {2147483647}, {"2147483647"}},
        ReadoutCase{"Most64BitNegative",
                    0,
                    464,
                    {std::numeric_limits<std::int64_t>::min()},
                    {"9223372036854775808"}},
        ReadoutCase{"RunsOffTheRightEdge", 600, 14, {12345}, {"1234"}},
        ReadoutCase{"StartsLeftOfTheScreen", -5, 14, {987}, {" 87"}},
        ReadoutCase{"BelowTheBottom", 68, 470, {7}, {""}},
        // Growing and shrinking in turn: a shorter number leaves the cells past
        // its end showing what they showed.
        ReadoutCase{"CarriesGrowsAndShrinks",
                    kScoreReadoutX,
                    scoreReadoutY(2),
                    {999, 1000, 1000, 1009, 1010, 999, 1099, 7, 9999990},
                    {"999", "1000", "1000", "1009", "1010", "999", "1099", "7", "9999990"}},
        ReadoutCase{
            "AcrossPowersOfTen",
            0,
            440,
            {9, 10, 99, 100, 9999999999, 10000000000, std::numeric_limits<std::int64_t>::max(),
             std::numeric_limits<std::int64_t>::min(), -999999999999999999},
            {"9", "10", "99", "100", "9999999999", "10000000000", "9223372036854775807",
             "9223372036854775808", "999999999999999999"}},
        ReadoutCase{"SameDigitsAfterASignChange", 68, 14, {-45, 45, 46}, {"45", "45", "46"}},
        ReadoutCase{"ChangesOffTheRightEdge", 600, 14, {12345, 12399}, {"1234", "1239"}},
        ReadoutCase{"ChangesLeftOfTheScreen", -5, 14, {987, 997, 988}, {" 87", " 97", " 88"}},
        ReadoutCase{"ChangesBelowTheBottom", 68, 470, {7, 8}, {"", ""}}),
    [](const testing::TestParamInfo<ReadoutCase>& param) { return std::string{param.param.name}; });

}  // namespace
}  // namespace korva
