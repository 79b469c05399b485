// The machine's notes as a picture of their own, to lay over the foot of the game's picture
// where it is shown and never in it: each line in the game's lettering on a black band, the
// bands stacked with the last line lowest, each centred, the rest clear.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace korva {

// In the game's own pixels: a letter is 8 x 16 and its band reaches 4 past it all round.
inline constexpr int kNoteLetterWidth = 8;
inline constexpr int kNoteBorder = 4;
inline constexpr std::uint32_t kNoteInk = 0xFFFFFF55;  // the game's bright yellow, opaque
inline constexpr std::uint32_t kNotePaper = 0xFF000000;
inline constexpr std::uint32_t kNoteClear = 0x00000000;

struct NotePicture {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;  // ARGB, row by row
  bool empty() const { return pixels.empty(); }
};

// Nothing for no lines. The notes are ASCII, which code page 437 begins with; an empty line
// still takes its band's height, as a gap.
NotePicture notePicture(std::span<const std::string> lines);

}  // namespace korva
