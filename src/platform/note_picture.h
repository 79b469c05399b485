// The machine's notes as a picture of their own, to be laid over the game's picture where it is
// presented: the lines in the code page 437 font on a black band, the meter's lines (when it is
// switched on) above the notes, one text row each.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/presentation.h"

namespace korva {

inline constexpr int kNoteLetterWidth = 8;
// The black band reaches half a letter past the letters on every side, in the game's pixels.
inline constexpr int kNoteBorder = 4;
inline constexpr std::uint32_t kNotePaper = 0xFF000000;

// Pixels as 0xAARRGGBB, row after row; empty (0 x 0) when there is nothing to show.
struct NotePicture {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;
  bool empty() const { return pixels.empty(); }
};

// The meter's lines first, each starting at the band's left edge so their columns line up, then
// the notes, each centred; every line as wide as the widest. Characters outside ASCII show as
// code page 437 has them.
NotePicture notePicture(const std::vector<NoteLine>& meter, const std::vector<NoteLine>& notes);

}  // namespace korva
