// Feeds any bytes to the digit glyph loader's path for one file: read into a slot, checked,
// put on the scratch screen and trimmed back to 8 x 16, as loadDigitGlyphs does it.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "core/digit_glyphs.h"
#include "platform/framebuffer.h"
#include "platform/planar_image.h"
#include "render/glyph_file.h"

#include "require.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace korva;
  using fuzz::require;
  // A fresh scratch screen for every input, so a finding reproduces from its file alone. The
  // loader's screen still holds the digits drawn before; a fixed colour under the cell stands
  // in for them, so an image smaller than the cell still trims to what lies beneath it.
  constexpr int kBeneath = 9;
  Framebuffer scratch;
  scratch.setMode(DisplayMode::Graphics320x200);
  for (int row = 0; row < kGlyphHeight; ++row) {
    for (int column = 0; column < kGlyphWidth; ++column) scratch.setPixel(column, row, kBeneath);
  }

  const std::span<const std::uint8_t> file{data, size};
  GlyphSlot slot{};
  const GlyphFileRead read = readGlyphFile(file, slot);
  // Cutting the file after the most the loader uses changes nothing.
  GlyphSlot cutSlot{};
  const GlyphFileRead cutRead =
      readGlyphFile(file.first(std::min(size, kGlyphFileMostBytesUsed)), cutSlot);
  require(read.fault == cutRead.fault && read.dataBytes == cutRead.dataBytes && slot == cutSlot);
  if (read.fault) {
    require(slot == GlyphSlot{});
    return 0;
  }
  require(read.dataBytes <= slot.size() && kGlyphFileHeaderBytes + read.dataBytes <= size);
  require(std::equal(slot.begin(), slot.begin() + static_cast<std::ptrdiff_t>(read.dataBytes),
                     file.begin() + kGlyphFileHeaderBytes));

  if (checkGlyphImage(slot, read.dataBytes)) return 0;
  // An image that passed the check fits both its data and the scratch screen.
  const std::span<const std::uint8_t> record = std::span{slot}.first(read.dataBytes);
  require(putImage(scratch, 0, 0, record));
  const auto cell = getImage(scratch, 0, 0, kGlyphWidth - 1, kGlyphHeight - 1);
  require(cell.size() == planarImageBytes(kGlyphWidth, kGlyphHeight) && cell.size() <= slot.size());

  // Where the image covers the cell, the trimmed glyph shows the image's own pixels, and the
  // screen beneath everywhere else.
  const auto imageSize = readPlanarImageSize(record);
  require(imageSize.has_value());
  for (int row = 0; row < kGlyphHeight; ++row) {
    for (int column = 0; column < kGlyphWidth; ++column) {
      const bool covered = row < imageSize->height && column < imageSize->width;
      require(planarImagePixel(cell, column, row) ==
              (covered ? planarImagePixel(record, column, row) : kBeneath));
    }
  }
  std::copy(cell.begin(), cell.end(), slot.begin());
  return 0;
}
