// A framebuffer kept small: its mode and palette as they are, its pixels row by row, each row
// told as runs after taking away the row above it (straight above, or a pixel to either side,
// whichever leaves the fewest runs). The arena's walls are drawn slanting a pixel a row, so
// such a picture packs to a few kilobytes where its pixels take 300. Unpacked, it is the same
// picture, pixel for pixel.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/framebuffer.h"

namespace korva {

class PackedPicture {
 public:
  PackedPicture() = default;
  explicit PackedPicture(const Framebuffer& picture) { pack(picture); }

  // Packs `picture`, reusing the room this one has.
  void pack(const Framebuffer& picture);
  // Puts the picture into `picture`: its mode, pixels and palette. Counts as a change to it,
  // even where it already showed the same.
  void unpackInto(Framebuffer& picture) const;

  // Gives back the room packing left over, for a picture kept a long while.
  void trim() { runs_.shrink_to_fit(); }
  // What it takes in memory.
  std::size_t bytes() const { return sizeof(*this) + runs_.capacity(); }

 private:
  DisplayMode mode_ = DisplayMode::StartUp;
  Palette palette_{};
  std::vector<std::uint8_t> runs_;
};

}  // namespace korva
