// Indices to screen pixels.
#include "platform/frame_conversion.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace korva {

namespace {

// Colour indices become 0xAARRGGBB pixels through a sixteen-entry table, built anew from the
// palette on each call so that it cannot go stale. convertFrame takes the whole picture,
// convertRows one run of rows. ShownPicture alone keeps state between calls: it compares the frame
// with its own copy of the last one, by way of changedRows, and answers with runs in the form
// convertRows takes.
std::array<std::uint32_t, kPaletteSize> lookupOf(const Palette& palette) {
  std::array<std::uint32_t, kPaletteSize> lookup{};
  for (std::size_t i = 0; i < lookup.size(); ++i) lookup[i] = toArgb(palette[i]);
  return lookup;
}

}  // namespace

void convertFrame(const Framebuffer& frame, std::span<std::uint32_t> argb) {
  const auto lookup = lookupOf(frame.palette());
  const auto pixels = frame.pixels();
  // The shorter of the two bounds the loop, so a small `argb` gets only the picture's first
  // pixels.
  const std::size_t count = std::min(pixels.size(), argb.size());
  for (std::size_t i = 0; i < count; ++i) argb[i] = lookup[pixels[i] & 0x0F];
}

void convertRows(const Framebuffer& frame, RowRun rows, std::span<std::uint32_t> argb,
                 std::size_t pitch) {
  // Two pixels a look-up: a table of every pair of indices.
  const auto lookup = lookupOf(frame.palette());
  std::array<std::array<std::uint32_t, 2>, kPaletteSize * kPaletteSize> pairs{};
  // The low four bits of a pair's number are the left pixel, the high four the right: indices 3
  // and 10 make 3 | 10 << 4 = 163, and 163 % 16 = 3, 163 / 16 = 10.
  for (std::size_t i = 0; i < pairs.size(); ++i) pairs[i] = {lookup[i % 16], lookup[i / 16]};
  const auto width = static_cast<std::size_t>(frame.width());
  for (int i = 0; i < rows.count; ++i) {
    const std::uint8_t* from = frame.row(rows.first + i).data();
    // `argb` must reach `width` pixels past the start of the last row; the pixels between `width`
    // and `pitch` are left alone.
    std::uint32_t* to = argb.subspan(static_cast<std::size_t>(i) * pitch, width).data();
    std::size_t x = 0;
    for (; x + 2 <= width; x += 2) {
      const auto& pair =
          pairs[static_cast<std::size_t>((from[x] & 0x0F) | (from[x + 1] & 0x0F) << 4)];
      std::memcpy(to + x, pair.data(), sizeof pair);
    }
    // An odd width leaves one pixel without a partner.
    if (x < width) to[x] = lookup[from[x] & 0x0F];
  }
}

std::vector<RowRun> changedRows(std::span<const std::uint8_t> before,
                                std::span<const std::uint8_t> after, int width) {
  std::vector<RowRun> runs;
  if (width <= 0) return runs;
  const auto rowBytes = static_cast<std::size_t>(width);
  const auto rows = static_cast<int>(std::min(before.size(), after.size()) / rowBytes);
  for (int row = 0; row < rows; ++row) {
    const std::size_t at = static_cast<std::size_t>(row) * rowBytes;
    if (std::memcmp(before.data() + at, after.data() + at, rowBytes) == 0) continue;
    // A row touching the last run lengthens it: changed rows 4, 5 and 9 give {4, 2} and {9, 1}.
    if (!runs.empty() && runs.back().first + runs.back().count == row) {
      ++runs.back().count;
    } else {
      runs.push_back({row, 1});
    }
  }
  return runs;
}

std::vector<RowRun> ShownPicture::show(const Framebuffer& frame) {
  const auto pixels = frame.pixels();
  std::vector<RowRun> runs;
  // The palette must match too, since a new palette alters the colours on screen while the indices
  // compare equal.
  if (known_ && frame.width() == width_ && frame.height() == height_ &&
      frame.palette() == palette_) {
    runs = changedRows(pixels_, pixels, width_);
  } else if (frame.height() > 0) {
    runs.push_back({0, frame.height()});
  }
  // The palette is not asked about here: after a palette change the one run covers every row, so
  // the copy is still complete.
  if (known_ && frame.width() == width_ && frame.height() == height_) {
    const auto rowBytes = static_cast<std::size_t>(width_);
    for (const RowRun& run : runs) {
      const std::size_t at = static_cast<std::size_t>(run.first) * rowBytes;
      std::memcpy(pixels_.data() + at, pixels.data() + at,
                  static_cast<std::size_t>(run.count) * rowBytes);
    }
  } else {
    pixels_.assign(pixels.begin(), pixels.end());
  }
  known_ = true;
  width_ = frame.width();
  height_ = frame.height();
  palette_ = frame.palette();
  return runs;
}

}  // namespace korva
