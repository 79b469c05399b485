// Loading the colour table into the palette.
#include "core/colour_table.h"

namespace korva {

void applyColourTable(Framebuffer& frame) {
  for (int index = 1; index <= kColourTableSize; ++index) {
    frame.setPaletteEntry(index, colourValue(tableColour(index)));
  }
}

}  // namespace korva
