// The image record that image put and capture trade in: a width word, a height word,
// then each pixel row as bit planes 0..3 of ceil(width / 8) bytes, bit 7 the leftmost pixel.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/framebuffer.h"

namespace korva {

struct PlanarImageSize {
  int width = 0;
  int height = 0;
};

// Bytes in one plane row of an image `width` pixels wide.
constexpr std::size_t planeRowBytes(int width) {
  return static_cast<std::size_t>((width + 7) / 8);
}

// Length of a whole record, header included.
constexpr std::size_t planarImageBytes(int width, int height) {
  return 4 + 4 * static_cast<std::size_t>(height) * planeRowBytes(width);
}

// The width and height words at the start of a record; nothing when fewer than 4 bytes.
std::optional<PlanarImageSize> readPlanarImageSize(std::span<const std::uint8_t> record);

// Colour index of pixel (column, row) of a record known to be complete, one pixel at a time:
// the plain reading of the layout, which the row decoder must agree with.
int planarImagePixel(std::span<const std::uint8_t> record, int column, int row);

// Row `row` of a record known to be complete, as `out.size()` colour indices from column 0.
void decodePlanarRow(std::span<const std::uint8_t> record, int row, std::span<std::uint8_t> out);

// Builds a record from colour indices given row by row (width * height of them).
std::vector<std::uint8_t> makePlanarImage(int width, int height,
                                          std::span<const std::uint8_t> indices);

// Replaces the whole W x H rectangle at (x, y), index 0 included. False (and nothing drawn) when
// the record is shorter than its own header says, its size is below 1, or it leaves the screen.
bool putImage(Framebuffer& frame, int x, int y, std::span<const std::uint8_t> record);

// The rectangle between two corners, both included, as a record. Off-screen pixels read 0.
std::vector<std::uint8_t> getImage(const Framebuffer& frame, int x1, int y1, int x2, int y2);

}  // namespace korva
