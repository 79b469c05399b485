// Loading the colour table into the palette.
#include "session/colour_table.h"

namespace korva {

void applyColourTable(Display& display) {
  for (int index = 1; index <= kColourTableSize; ++index) {
    display.setPaletteEntry(index, colourValue(tableColour(index)));
  }
}

}  // namespace korva
