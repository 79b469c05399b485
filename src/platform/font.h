// The code page 437 character set, 8 x 16, one byte per glyph row with bit 7 leftmost.
#pragma once

#include <array>
#include <cstdint>

namespace korva {

inline constexpr int kFontGlyphHeight = 16;
using FontGlyph = std::array<std::uint8_t, kFontGlyphHeight>;

const std::array<FontGlyph, 256>& cp437Font();

}  // namespace korva
