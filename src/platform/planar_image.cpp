// Reading, building, putting and capturing planar image records.
#include "platform/planar_image.h"

#include <algorithm>
#include <cassert>
#include <cstdlib>

namespace korva {

namespace {
// Converts between planar records and one-byte colour indices, and moves pictures to and from a
// framebuffer. A record holds width and height as little-endian words, then for each row four bit
// planes one after another, the leftmost pixel in the top bit. The pixel and row readers check no
// bounds, so putImage checks the size and length before it decodes, while getImage collects
// indices and leaves the packing to makePlanarImage.
int readWord(std::span<const std::uint8_t> bytes, std::size_t at) {
  return bytes[at] | (bytes[at + 1] << 8);
}

// Skips the four header bytes and four planes for each earlier row: with 2 bytes per plane row,
// row 3 starts at 4 + 4 * 2 * 3 = 28.
std::size_t rowStart(std::size_t rowBytes, int row) {
  return 4 + 4 * rowBytes * static_cast<std::size_t>(row);
}
}  // namespace

// Needs only the header, so a size coming back does not mean that the pixel data is all there.
std::optional<PlanarImageSize> readPlanarImageSize(std::span<const std::uint8_t> record) {
  if (record.size() < 4) return std::nullopt;
  // The words are signed on the machine the format comes from; a top bit set is a negative size.
  auto signedWord = [&](std::size_t at) {
    const int word = readWord(record, at);
    // 0xFFFF becomes 65535 - 65536 = -1, which putImage then refuses.
    return word >= 0x8000 ? word - 0x10000 : word;
  };
  return PlanarImageSize{signedWord(0), signedWord(2)};
}

// The caller must keep column and row inside the picture. Column 10 is read from byte 1, bit 5 of
// each plane.
int planarImagePixel(std::span<const std::uint8_t> record, int column, int row) {
  const std::size_t rowBytes = planeRowBytes(readWord(record, 0));
  const std::size_t start = rowStart(rowBytes, row);
  const std::size_t byteInPlane = static_cast<std::size_t>(column / 8);
  const int bit = 7 - column % 8;
  int index = 0;
  for (std::size_t plane = 0; plane < 4; ++plane) {
    const std::uint8_t byte = record[start + plane * rowBytes + byteInPlane];
    // Plane 0 gives the lowest bit, so a pixel set in planes 0 and 2 has index 1 + 4 = 5.
    index |= ((byte >> bit) & 1) << plane;
  }
  return index;
}

// The length of `out`, not the header's width, decides how many pixels are written.
void decodePlanarRow(std::span<const std::uint8_t> record, int row, std::span<std::uint8_t> out) {
  const std::size_t rowBytes = planeRowBytes(readWord(record, 0));
  const std::uint8_t* planes = record.data() + rowStart(rowBytes, row);
  for (std::size_t byte = 0; byte * 8 < out.size(); ++byte) {
    const unsigned p0 = planes[byte];
    const unsigned p1 = planes[rowBytes + byte];
    const unsigned p2 = planes[2 * rowBytes + byte];
    const unsigned p3 = planes[3 * rowBytes + byte];
    // The last byte may be only partly used: for 10 pixels the second byte gives 2, and its
    // padding bits are ignored.
    const std::size_t end = std::min<std::size_t>(8, out.size() - byte * 8);
    for (std::size_t bit = 0; bit < end; ++bit) {
      const unsigned shift = 7 - static_cast<unsigned>(bit);
      out[byte * 8 + bit] =
          static_cast<std::uint8_t>(((p0 >> shift) & 1) | ((p1 >> shift) & 1) << 1 |
                                    ((p2 >> shift) & 1) << 2 | ((p3 >> shift) & 1) << 3);
    }
  }
}

std::vector<std::uint8_t> makePlanarImage(int width, int height,
                                          std::span<const std::uint8_t> indices) {
  assert(width >= 1 && height >= 1 &&
         indices.size() == static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  // Must start zeroed, because the loop below only ever sets bits.
  std::vector<std::uint8_t> record(planarImageBytes(width, height), 0);
  record[0] = static_cast<std::uint8_t>(width & 0xFF);
  record[1] = static_cast<std::uint8_t>(width >> 8);
  record[2] = static_cast<std::uint8_t>(height & 0xFF);
  record[3] = static_cast<std::uint8_t>(height >> 8);
  const std::size_t rowBytes = planeRowBytes(width);
  for (int row = 0; row < height; ++row) {
    const std::size_t start = rowStart(rowBytes, row);
    for (int column = 0; column < width; ++column) {
      const int index = indices[static_cast<std::size_t>(row) * static_cast<std::size_t>(width) +
                                static_cast<std::size_t>(column)];
      const auto mask = static_cast<std::uint8_t>(0x80 >> (column % 8));
      for (std::size_t plane = 0; plane < 4; ++plane) {
        // Only the low four bits of an index are kept.
        if (index & (1 << plane)) {
          record[start + plane * rowBytes + static_cast<std::size_t>(column / 8)] |= mask;
        }
      }
    }
  }
  return record;
}

// Every check comes before the first write, so a refused image leaves the frame untouched. Nothing
// is clipped: an image partly outside is refused whole.
bool putImage(Framebuffer& frame, int x, int y, std::span<const std::uint8_t> record) {
  const auto size = readPlanarImageSize(record);
  if (!size || size->width < 1 || size->height < 1) return false;
  if (record.size() < planarImageBytes(size->width, size->height)) return false;
  if (x < 0 || y < 0 || x + size->width > frame.width() || y + size->height > frame.height()) {
    return false;
  }
  const auto width = static_cast<std::size_t>(size->width);
  for (int row = 0; row < size->height; ++row) {
    decodePlanarRow(record, row,
                    frame.writableRow(y + row).subspan(static_cast<std::size_t>(x), width));
  }
  return true;
}

// The corners may come in either order and both are included: x1 = 5 and x2 = 2 give left 2 and
// width 4.
std::vector<std::uint8_t> getImage(const Framebuffer& frame, int x1, int y1, int x2, int y2) {
  const int left = std::min(x1, x2);
  const int top = std::min(y1, y2);
  const int width = std::abs(x2 - x1) + 1;
  const int height = std::abs(y2 - y1) + 1;
  std::vector<std::uint8_t> indices(static_cast<std::size_t>(width) *
                                    static_cast<std::size_t>(height));
  for (int row = 0; row < height; ++row) {
    for (int column = 0; column < width; ++column) {
      // A negative result from getPixel is stored as colour 0.
      indices[static_cast<std::size_t>(row) * static_cast<std::size_t>(width) +
              static_cast<std::size_t>(column)] =
          static_cast<std::uint8_t>(std::max(frame.getPixel(left + column, top + row), 0));
    }
  }
  return makePlanarImage(width, height, indices);
}

}  // namespace korva
