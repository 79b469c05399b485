// The fixed colours of palette indices 1..15 during play and in the report. Indices 1..5 are
// the deadly ones and the only ones at full intensity.
#pragma once

#include <array>

#include "platform/display.h"

namespace korva {

inline constexpr int kColourTableSize = 15;

// Entry i - 1 is the colour of palette index i.
inline constexpr std::array<PaletteColour, kColourTableSize> kColourTable{{
    {0, 0, 63},    // 1 blue: rider 1's top line and label
    {0, 63, 0},    // 2 green: rider 2
    {63, 0, 0},    // 3 red: rider 3
    {63, 63, 0},   // 4 yellow: rider 4
    {63, 63, 63},  // 5 white: arena wall tops, the flash
    {30, 30, 30},  // 6 grey: arena wall faces
    {0, 0, 30},    // 7 dark blue: rider 1's wall
    {0, 30, 0},    // 8 dark green: rider 2's wall
    {30, 0, 0},    // 9 dark red: rider 3's wall
    {30, 30, 0},   // 10 dark yellow: rider 4's wall
    {0, 0, 15},    // 11 very dark blue: arena floor
    {40, 40, 40},  // 12 pale grey: grid centre lines
    {20, 20, 20},  // 13 dark grey: grid side lines
    {0, 60, 0},    // 14 green: the score digits' face
    {0, 20, 0},    // 15 dark green: the score digits' shade
}};

// The table's colour of palette index 1..15.
constexpr PaletteColour tableColour(int index) {
  return kColourTable[static_cast<std::size_t>(index - 1)];
}

// Palette entries 1..15 from the table, in order.
void applyColourTable(Display& display);

}  // namespace korva
