// The built-in code page 437 font: every code has its own glyph, and the shapes whose look
// follows from their meaning have it, so a code mapped to the wrong character shows up.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <map>

#include "platform/font.h"

namespace korva {
namespace {

int inkCount(const FontGlyph& glyph) {
  int count = 0;
  for (const std::uint8_t row : glyph) count += std::popcount(row);
  return count;
}

std::uint8_t mirrored(std::uint8_t row) {
  std::uint8_t result = 0;
  for (int bit = 0; bit < 8; ++bit) {
    if ((row >> bit) & 1) result = static_cast<std::uint8_t>(result | (0x80 >> bit));
  }
  return result;
}

TEST(Cp437FontTest, OnlyTheBlanksAreBlankAndNoOtherTwoCodesLookAlike) {
  const auto& font = cp437Font();
  std::map<FontGlyph, int> firstWithShape;
  for (int code = 0; code < 256; ++code) {
    const FontGlyph& glyph = font[static_cast<std::size_t>(code)];
    const bool blank = code == 0 || code == 32 || code == 255;  // null, space, no-break space
    EXPECT_EQ(inkCount(glyph) == 0, blank) << "code " << code;
    if (blank) continue;
    const auto [seen, fresh] = firstWithShape.emplace(glyph, code);
    EXPECT_TRUE(fresh) << "code " << code << " looks like code " << seen->second;
  }
}

TEST(Cp437FontTest, BlocksAndInverseSymbolsHaveTheirShapes) {
  const auto& font = cp437Font();
  for (int row = 0; row < kFontGlyphHeight; ++row) {
    const auto r = static_cast<std::size_t>(row);
    EXPECT_EQ(font[219][r], 0xFF) << "full block, row " << row;
    EXPECT_EQ(font[221][r], 0xF0) << "left half block, row " << row;
    EXPECT_EQ(font[222][r], 0x0F) << "right half block, row " << row;
    // Codes 8 and 10 are the bullet and the circle of codes 7 and 9 cut out of a full cell.
    EXPECT_EQ(font[8][r], static_cast<std::uint8_t>(~font[7][r])) << "inverse bullet, row " << row;
    EXPECT_EQ(font[10][r], static_cast<std::uint8_t>(~font[9][r])) << "inverse circle, row " << row;
  }
  EXPECT_EQ(font[220][0], 0x00);
  EXPECT_EQ(font[220][15], 0xFF) << "lower half block";
  EXPECT_EQ(font[223][0], 0xFF);
  EXPECT_EQ(font[223][15], 0x00) << "upper half block";
  // The shades darken from light to full.
  EXPECT_LT(inkCount(font[176]), inkCount(font[177]));
  EXPECT_LT(inkCount(font[177]), inkCount(font[178]));
  EXPECT_LT(inkCount(font[178]), inkCount(font[219]));
}

TEST(Cp437FontTest, LeftAndRightFormsAreMirrorImages) {
  const auto& font = cp437Font();
  const int pairs[][2] = {
      {'(', ')'}, {'[', ']'}, {'<', '>'}, {'{', '}'}, {27, 26},  // the arrows left and right
      {218, 191}, {192, 217}, {195, 180},                        // box corners and sides
  };
  for (const auto& pair : pairs) {
    for (int row = 0; row < kFontGlyphHeight; ++row) {
      const auto r = static_cast<std::size_t>(row);
      EXPECT_EQ(mirrored(font[static_cast<std::size_t>(pair[0])][r]),
                font[static_cast<std::size_t>(pair[1])][r])
          << "codes " << pair[0] << " and " << pair[1] << ", row " << row;
    }
  }
}

}  // namespace
}  // namespace korva
