// Turning the framebuffer's colour indices into the pixels a modern screen takes.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/framebuffer.h"

namespace korva {

// A 6-bit palette channel on the 8-bit scale: 0 stays 0 and 63 becomes 255.
constexpr std::uint32_t widenChannel(int level) {
  return static_cast<std::uint32_t>(level * 4 + level / 16);
}

// 0xAARRGGBB, fully opaque.
constexpr std::uint32_t toArgb(PaletteColour colour) {
  return 0xFF000000u | widenChannel(colour.red) << 16 | widenChannel(colour.green) << 8 |
         widenChannel(colour.blue);
}

// The picture through the palette as it stands now; `argb` holds width x height pixels.
void convertFrame(const Framebuffer& frame, std::span<std::uint32_t> argb);

// Rows `first` to `first + count - 1`.
struct RowRun {
  int first = 0;
  int count = 0;
  friend bool operator==(const RowRun&, const RowRun&) = default;
};

// The rows of `count` rows through the palette, row after row `pitch` pixels apart from the
// start of `argb` (which is where the run's first row goes).
void convertRows(const Framebuffer& frame, RowRun rows, std::span<std::uint32_t> argb,
                 std::size_t pitch);

// The runs of rows, top to bottom, in which two pictures of `width` pixels a row (and as many
// rows) differ.
std::vector<RowRun> changedRows(std::span<const std::uint8_t> before,
                                std::span<const std::uint8_t> after, int width);

// What a window's picture holds, so that showing the framebuffer again converts and sends only
// the rows that changed since.
class ShownPicture {
 public:
  // The rows to convert for the window to show `frame`, which it then holds: every row the
  // first time, after a change of mode or palette, and after forget(); otherwise the rows that
  // changed.
  std::vector<RowRun> show(const Framebuffer& frame);
  // The window lost what it held (a new texture, a lost device).
  void forget() { known_ = false; }

 private:
  bool known_ = false;
  int width_ = 0;
  int height_ = 0;
  std::vector<std::uint8_t> pixels_;
  Palette palette_{};
};

}  // namespace korva
