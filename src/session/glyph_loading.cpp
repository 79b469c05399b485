// Loading the ten digit glyph files and trimming each image to its 8 x 16 cell.
#include "session/glyph_loading.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <iostream>
#include <span>
#include <vector>

#include "platform/file_system.h"
#include "platform/planar_image.h"
#include "render/glyph_file.h"
#include "session/glyph_folders.h"
#include "session/program_stop.h"

namespace korva {

namespace {

[[noreturn]] void stopOn(Game& game, GlyphFault fault, const std::filesystem::path& folder,
                         int digit) {
  stopWithMessage(game, glyphFaultMessage(fault), glyphFilePath(folder, digit).string());
}

}  // namespace

void loadDigitGlyphs(Game& game, DigitGlyphs& glyphs) {
  Display& display = game.play.display;
  display.setMode(DisplayMode::Graphics320x200);

  // All ten come from the first folder that holds "d0.dat". Every file is read before any
  // image is drawn, so a missing file stops the program with the scratch screen still blank.
  const GlyphFolderChoice choice = chooseGlyphFolder(game.glyphFolders);
  const std::filesystem::path& folder = choice.folder;
  std::array<std::size_t, 10> dataBytes{};
  for (int digit = 0; digit <= 9; ++digit) {
    const auto file = readRegularFileStart(glyphFilePath(folder, digit), kGlyphFileMostBytesUsed);
    if (!file) {
      if (!choice.holdsGlyphs) {
        std::cerr << "No folder holds the digit files d0.dat to d9.dat; searched "
                  << describeFolders(game.glyphFolders) << '\n';
      }
      stopOn(game, GlyphFault::FileNotFound, folder, digit);
    }
    GlyphSlot& slot = glyphs.slots[static_cast<std::size_t>(digit)];
    const GlyphFileRead read = readGlyphFile(*file, slot);
    if (read.fault) stopOn(game, *read.fault, folder, digit);
    dataBytes[static_cast<std::size_t>(digit)] = read.dataBytes;
  }

  // Each image goes over the ones before it, so an image smaller than the cell is completed by
  // what they left there (colour 0 for the first).
  for (int digit = 0; digit <= 9; ++digit) {
    const auto k = static_cast<std::size_t>(digit);
    GlyphSlot& slot = glyphs.slots[k];
    if (const auto fault = checkGlyphImage(slot, dataBytes[k])) stopOn(game, *fault, folder, digit);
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
