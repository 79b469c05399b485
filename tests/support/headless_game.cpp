// The headless runner.
#include "support/headless_game.h"

#include "platform/program_control.h"

namespace korva {

HeadlessGame::HeadlessGame(std::filesystem::path glyphFolder, std::uint64_t chanceSeed)
    : chance(chanceSeed), game{play, keyboard, tones, chance, clock, presentation} {
  machine.typeWith(keyboard);
  machine.soundWith(tones);
  if (!glyphFolder.empty()) game.glyphFolders.push_back(std::move(glyphFolder));
}

std::filesystem::path committedAssetsFolder() {
#ifdef KORVA_ASSETS_DIR
  return KORVA_ASSETS_DIR;
#else
  return "assets";
#endif
}

}  // namespace korva
