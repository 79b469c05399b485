// Reading and building planar image records.
#include "platform/planar_image.h"

#include <cassert>

namespace korva {

namespace {
int readWord(std::span<const std::uint8_t> bytes, std::size_t at) {
  return bytes[at] | (bytes[at + 1] << 8);
}
}  // namespace

std::optional<PlanarImageSize> readPlanarImageSize(std::span<const std::uint8_t> record) {
  if (record.size() < 4) return std::nullopt;
  // The words are signed on the machine the format comes from; a top bit set is a negative size.
  auto signedWord = [&](std::size_t at) {
    const int word = readWord(record, at);
    return word >= 0x8000 ? word - 0x10000 : word;
  };
  return PlanarImageSize{signedWord(0), signedWord(2)};
}

int planarImagePixel(std::span<const std::uint8_t> record, int column, int row) {
  const std::size_t rowBytes = planeRowBytes(readWord(record, 0));
  const std::size_t rowStart = 4 + 4 * rowBytes * static_cast<std::size_t>(row);
  const std::size_t byteInPlane = static_cast<std::size_t>(column / 8);
  const int bit = 7 - column % 8;
  int index = 0;
  for (std::size_t plane = 0; plane < 4; ++plane) {
    const std::uint8_t byte = record[rowStart + plane * rowBytes + byteInPlane];
    index |= ((byte >> bit) & 1) << plane;
  }
  return index;
}

std::vector<std::uint8_t> makePlanarImage(int width, int height,
                                          std::span<const std::uint8_t> indices) {
  assert(width >= 1 && height >= 1 &&
         indices.size() == static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  std::vector<std::uint8_t> record(planarImageBytes(width, height), 0);
  record[0] = static_cast<std::uint8_t>(width & 0xFF);
  record[1] = static_cast<std::uint8_t>(width >> 8);
  record[2] = static_cast<std::uint8_t>(height & 0xFF);
  record[3] = static_cast<std::uint8_t>(height >> 8);
  const std::size_t rowBytes = planeRowBytes(width);
  for (int row = 0; row < height; ++row) {
    const std::size_t rowStart = 4 + 4 * rowBytes * static_cast<std::size_t>(row);
    for (int column = 0; column < width; ++column) {
      const int index = indices[static_cast<std::size_t>(row) * static_cast<std::size_t>(width) +
                                static_cast<std::size_t>(column)];
      const auto mask = static_cast<std::uint8_t>(0x80 >> (column % 8));
      for (std::size_t plane = 0; plane < 4; ++plane) {
        if (index & (1 << plane)) {
          record[rowStart + plane * rowBytes + static_cast<std::size_t>(column / 8)] |= mask;
        }
      }
    }
  }
  return record;
}

}  // namespace korva
