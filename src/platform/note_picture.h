// The machine's notes as a picture of their own, to lay over the foot of the game's picture
// where it is shown and never in it: each note line in the game's lettering on a black band,
// the bands stacked with the last line lowest, each centred, the rest clear; and above them,
// while it is switched on, the meter's lines on one band, their columns lined up.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/presentation.h"

namespace korva {

// In the game's own pixels: a letter is 8 x 16 and its band reaches 4 past it all round.
inline constexpr int kNoteLetterWidth = 8;
inline constexpr int kNoteBorder = 4;
inline constexpr std::uint32_t kNoteInk = 0xFF000000 | kNoteColour;  // opaque
inline constexpr std::uint32_t kNotePaper = 0xFF000000;
inline constexpr std::uint32_t kNoteClear = 0x00000000;

struct NotePicture {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;  // ARGB, row by row
  bool empty() const { return pixels.empty(); }
};

// Nothing for no lines. The lines are ASCII, which code page 437 begins with, each in its own
// colour; an empty note line still takes its band's height, as a gap. The meter's lines (none:
// no meter) share one band, each from its left edge.
NotePicture notePicture(std::span<const NoteLine> meter, std::span<const NoteLine> notes);

}  // namespace korva
