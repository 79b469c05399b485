// Reading and checking the bytes of one digit glyph file.
#include "render/glyph_file.h"

#include <algorithm>

#include "platform/planar_image.h"

namespace korva {

namespace {

// Low byte first: bytes 0x34, 0x12 give 0x1234. There is no bounds check here, so the caller must
// make sure that at + 1 lies inside the span.
std::uint16_t readWord(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

// Same byte order as readWord, so a header built by makeGlyphFile reads back unchanged.
void appendWord(std::vector<std::uint8_t>& bytes, std::uint16_t word) {
  bytes.push_back(static_cast<std::uint8_t>(word & 0xFF));
  bytes.push_back(static_cast<std::uint8_t>(word >> 8));
}

}  // namespace

std::string_view glyphFaultMessage(GlyphFault fault) {
  switch (fault) {
    case GlyphFault::FileNotFound:
      return "File not found";
    case GlyphFault::BadFileMode:
      return "Bad file mode";
    case GlyphFault::IllegalFunctionCall:
      return "Illegal function call";
  }
  // Reached only by a value that is none of the enumerators.
  return "Illegal function call";
}

std::string glyphFileName(int digit) {
  return "d" + std::to_string(digit) + ".dat";
}

std::optional<GlyphFileHeader> readGlyphFileHeader(std::span<const std::uint8_t> file) {
  // The last word below is read from bytes 5 and 6, so all 7 must be there first.
  if (file.size() < kGlyphFileHeaderBytes) return std::nullopt;
  return GlyphFileHeader{file[0], readWord(file, 1), readWord(file, 3), readWord(file, 5)};
}

GlyphFileRead readGlyphFile(std::span<const std::uint8_t> file, GlyphSlot& slot) {
  const auto header = readGlyphFileHeader(file);
  if (!header) return {GlyphFault::BadFileMode, 0};
  const std::size_t dataBytes = header->dataBytes;
  // A block longer than the slot would run over the glyph store.
  if (dataBytes > slot.size()) return {GlyphFault::BadFileMode, 0};
  const auto data = file.subspan(kGlyphFileHeaderBytes);
  // With n = 130 the file needs 137 bytes; any beyond those are ignored.
  if (data.size() < dataBytes) return {GlyphFault::BadFileMode, 0};
  // Every refusal comes before this copy, which is what leaves the slot untouched on a fault. Slot
  // bytes past n keep their old contents.
  std::copy_n(data.begin(), dataBytes, slot.begin());
  return {std::nullopt, dataBytes};
}

std::optional<GlyphFault> checkGlyphImage(const GlyphSlot& slot, std::size_t dataBytes) {
  // The size words lie in the slot even when n is below 4; past n they are what the slot held.
  const auto size = readPlanarImageSize(slot);
  // The range test precedes planarImageBytes, which therefore only gets sizes within the screen.
  if (!size || size->width < 1 || size->height < 1 || size->width > kGlyphImageMostWidth ||
      size->height > kGlyphImageMostHeight) {
    return GlyphFault::IllegalFunctionCall;
  }
  if (planarImageBytes(size->width, size->height) > dataBytes) return GlyphFault::BadFileMode;
  return std::nullopt;
}

std::vector<std::uint8_t> makeGlyphFile(std::span<const std::uint8_t> data, std::uint8_t marker,
                                        std::uint16_t segment, std::uint16_t offset) {
  std::vector<std::uint8_t> file;
  file.reserve(kGlyphFileHeaderBytes + data.size());
  file.push_back(marker);
  appendWord(file, segment);
  appendWord(file, offset);
  // The length field has 16 bits, so it states the true length only up to 65535 data bytes.
  appendWord(file, static_cast<std::uint16_t>(data.size()));
  file.insert(file.end(), data.begin(), data.end());
  return file;
}

}  // namespace korva
