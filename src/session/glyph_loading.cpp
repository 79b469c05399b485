// Loading the ten digit glyph files and trimming each image to its 8 x 16 cell.
#include "session/glyph_loading.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <fstream>
#include <optional>
#include <span>
#include <vector>

#include "platform/planar_image.h"
#include "render/glyph_file.h"
#include "session/program_stop.h"

namespace korva {

namespace {

// The start of a file, as much of it as the loader can use; nothing when it cannot be opened.
// The file is closed again before this returns, so a stop that follows finds it closed.
std::optional<std::vector<std::uint8_t>> readFileStart(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in.is_open()) return std::nullopt;
  std::vector<std::uint8_t> bytes(kGlyphFileMostBytesUsed);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  bytes.resize(static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0)));
  return bytes;
}

[[noreturn]] void stopOn(Game& game, GlyphFault fault, int digit) {
  stopWithMessage(game, glyphFaultMessage(fault), glyphFileName(digit));
}

}  // namespace

void loadDigitGlyphs(Game& game, DigitGlyphs& glyphs) {
  Display& display = game.display;
  display.setMode(DisplayMode::Graphics320x200);

  // Every file is read before any image is drawn, so a missing file stops the program with the
  // scratch screen still blank.
  std::array<std::size_t, 10> dataBytes{};
  for (int digit = 0; digit <= 9; ++digit) {
    const std::string name = glyphFileName(digit);
    const auto path =
        game.glyphFolder.empty() ? std::filesystem::path{name} : game.glyphFolder / name;
    const auto file = readFileStart(path);
    if (!file) stopOn(game, GlyphFault::FileNotFound, digit);
    GlyphSlot& slot = glyphs.slots[static_cast<std::size_t>(digit)];
    const GlyphFileRead read = readGlyphFile(*file, slot);
    if (read.fault) stopOn(game, *read.fault, digit);
    dataBytes[static_cast<std::size_t>(digit)] = read.dataBytes;
  }

  // Each image goes over the ones before it, so an image smaller than the cell is completed by
  // what they left there (colour 0 for the first).
  for (int digit = 0; digit <= 9; ++digit) {
    const auto k = static_cast<std::size_t>(digit);
    GlyphSlot& slot = glyphs.slots[k];
    if (const auto fault = checkGlyphImage(slot, dataBytes[k])) stopOn(game, *fault, digit);
    const bool drawn = putImage(display.frame, 0, 0, std::span{slot}.first(dataBytes[k]));
    assert(drawn);
    (void)drawn;
    const std::vector<std::uint8_t> cell =
        getImage(display.frame, 0, 0, kGlyphWidth - 1, kGlyphHeight - 1);
    assert(cell.size() <= slot.size());
    std::copy_n(cell.begin(), std::min(cell.size(), slot.size()), slot.begin());
  }
}

}  // namespace korva
