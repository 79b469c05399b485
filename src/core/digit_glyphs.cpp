// Decoding the loaded digit images.
#include "core/digit_glyphs.h"

#include <span>

#include "platform/planar_image.h"

namespace korva {

// Turns each loaded digit slot into a cell of colour indices, leaving the entry empty when the
// slot's size cannot be read or is not 8 x 16.
DigitCells decodeDigitGlyphs(const DigitGlyphs& glyphs) {
  DigitCells cells;
  for (std::size_t digit = 0; digit < glyphs.slots.size(); ++digit) {
    const GlyphSlot& slot = glyphs.slots[digit];
    const auto size = readPlanarImageSize(slot);
    if (!size || size->width != kGlyphWidth || size->height != kGlyphHeight) continue;
    DigitCell& cell = cells[digit].emplace();
    for (int row = 0; row < kGlyphHeight; ++row) {
      // Row 15 fills entries 120 to 127, the last of the cell.
      decodePlanarRow(
          slot, row,
          std::span{cell}.subspan(static_cast<std::size_t>(row * kGlyphWidth), kGlyphWidth));
    }
  }
  return cells;
}

}  // namespace korva
