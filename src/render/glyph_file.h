// The bytes of one digit glyph file and the checks the loader makes on them, free of any I/O so
// tests and the fuzzer can hand them any bytes at all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/digit_glyphs.h"

namespace korva {

// A saved memory block: marker, segment, offset, n, then n data bytes.
inline constexpr std::size_t kGlyphFileHeaderBytes = 7;
inline constexpr std::uint8_t kGlyphFileMarker = 0xFD;
// The most of a file the loader ever looks at: anything longer than a slot is refused anyway.
inline constexpr std::size_t kGlyphFileMostBytesUsed = kGlyphFileHeaderBytes + kGlyphSlotBytes;

// The glyph is trimmed on the 320 x 200 scratch screen, so no image may be larger than it.
inline constexpr int kGlyphImageMostWidth = 320;
inline constexpr int kGlyphImageMostHeight = 200;

enum class GlyphFault {
  FileNotFound,
  BadFileMode,
  IllegalFunctionCall,
};

// The words the player sees, as the stop shows them.
std::string_view glyphFaultMessage(GlyphFault fault);

// "d0.dat" .. "d9.dat".
std::string glyphFileName(int digit);

struct GlyphFileHeader {
  std::uint8_t marker = 0;
  std::uint16_t segment = 0;
  std::uint16_t offset = 0;
  std::uint16_t dataBytes = 0;
  friend bool operator==(const GlyphFileHeader&, const GlyphFileHeader&) = default;
};

// The header at the start of a file; nothing when the file is shorter than a header.
std::optional<GlyphFileHeader> readGlyphFileHeader(std::span<const std::uint8_t> file);

struct GlyphFileRead {
  std::optional<GlyphFault> fault;
  std::size_t dataBytes = 0;  // n, once the data is in the slot
};

// Reads a file as the loader does: the header, then its n data bytes straight into the start
// of the slot. A short header, n beyond a slot or a file shorter than 7 + n bytes is a bad
// file mode, and then the slot is left as it was. `file` may be cut after
// kGlyphFileMostBytesUsed bytes without changing the outcome.
GlyphFileRead readGlyphFile(std::span<const std::uint8_t> file, GlyphSlot& slot);

// The check made before the slot's image is put on the scratch screen: a size outside
// 1..320 x 1..200 is an illegal function call, and an image record longer than the n bytes
// the file gave is a bad file mode (it would be read from beyond the file's data).
std::optional<GlyphFault> checkGlyphImage(const GlyphSlot& slot, std::size_t dataBytes);

// A whole file holding `data` as its n bytes, as the save operation writes one.
std::vector<std::uint8_t> makeGlyphFile(std::span<const std::uint8_t> data,
                                        std::uint8_t marker = kGlyphFileMarker,
                                        std::uint16_t segment = 0, std::uint16_t offset = 0);

}  // namespace korva
