// The fixed colours of palette indices 1..15 during play and in the report, and what each index
// stands for. Indices 1..5 are the deadly ones and the only ones at full intensity.
#pragma once

#include <array>

#include "platform/framebuffer.h"

namespace korva {

namespace colour {
// The palette indices as the game uses them.
enum PaletteIndex : int {
  kBlack = 0,  // never in the table: the mode change's black, left alone
  kBlue = 1,   // rider 1's top line and label; riders 2..4 follow in their order
  kGreen = 2,
  kRed = 3,
  kYellow = 4,
  kWhite = 5,     // the arena's wall tops; the flash
  kGrey = 6,      // the arena's wall faces
  kDarkBlue = 7,  // rider 1's wall; riders 2..4 follow in their order
  kDarkGreen = 8,
  kDarkRed = 9,
  kDarkYellow = 10,
  kFloor = 11,
  kGridCentre = 12,
  kGridSide = 13,
  kDigitFace = 14,   // named by no drawing: the score digits' colours, which no round effect
  kDigitShade = 15,  // or the flash touches
};
}  // namespace colour

// Rider p's top line and label, and its wall.
constexpr int riderColour(int rider) {
  return colour::kBlue + rider - 1;
}
constexpr int riderWallColour(int rider) {
  return colour::kDarkBlue + rider - 1;
}

inline constexpr int kColourTableSize = 15;

// Entry i - 1 is the colour of palette index i.
inline constexpr std::array<PaletteColour, kColourTableSize> kColourTable{{
    {0, 0, 63},    // blue
    {0, 63, 0},    // green
    {63, 0, 0},    // red
    {63, 63, 0},   // yellow
    {63, 63, 63},  // white
    {30, 30, 30},  // grey
    {0, 0, 30},    // dark blue
    {0, 30, 0},    // dark green
    {30, 0, 0},    // dark red
    {30, 30, 0},   // dark yellow
    {0, 0, 15},    // very dark blue
    {40, 40, 40},  // pale grey
    {20, 20, 20},  // dark grey
    {0, 60, 0},    // green
    {0, 20, 0},    // dark green
}};

// The table's colour of palette index 1..15.
constexpr PaletteColour tableColour(int index) {
  return kColourTable[static_cast<std::size_t>(index - 1)];
}

// Palette entries 1..15 from the table, in order.
void applyColourTable(Framebuffer& frame);

}  // namespace korva
