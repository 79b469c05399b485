// The image record that image put and capture trade in: a width word, a height word,
// then each pixel row as bit planes 0..3 of ceil(width / 8) bytes, bit 7 the leftmost pixel.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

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

// Colour index of pixel (column, row) of a record known to be complete.
int planarImagePixel(std::span<const std::uint8_t> record, int column, int row);

// Builds a record from colour indices given row by row (width * height of them).
std::vector<std::uint8_t> makePlanarImage(int width, int height,
                                          std::span<const std::uint8_t> indices);

}  // namespace korva
