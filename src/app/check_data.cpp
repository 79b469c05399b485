// Checking the digit files on memory-only services.
#include "app/check_data.h"

#include <vector>

#include "core/game.h"
#include "platform/display.h"
#include "platform/headless/immediate_presentation.h"
#include "platform/headless/recording_tones.h"
#include "platform/headless/scripted_chance.h"
#include "platform/headless/unattended_keyboard.h"
#include "platform/headless/virtual_clock.h"
#include "platform/program_control.h"
#include "session/glyph_folders.h"
#include "session/glyph_loading.h"

namespace korva {

// Runs the game's digit loading on a throwaway game, turning a ProgramExit thrown on the way into
// the returned status, with nothing written to `out` in that case.
int checkData(std::span<const std::filesystem::path> folders, std::ostream& out) {
  Display display;
  UnattendedKeyboard keyboard;
  RecordingToneGenerator tones;
  ScriptedChance chance;
  VirtualClock clock;
  ImmediatePresentation presentation;
  // Locals are destroyed in reverse order, so the services declared above outlive the game built
  // on them.
  Game game{.display = display,
            .keyboard = keyboard,
            .tones = tones,
            .chance = chance,
            .clock = clock,
            .presentation = presentation,
            .glyphFolders = {folders.begin(), folders.end()}};
  try {
    // Dropped when the block ends: only whether the load finishes matters here.
    DigitGlyphs glyphs;
    loadDigitGlyphs(game, glyphs);
  } catch (const ProgramExit& exit) {
    return exit.status;
  }
  // Worked out separately from the load, so it must be given the same list as the game for the
  // line below to name the right folder.
  const std::filesystem::path folder = chooseGlyphFolder(folders).folder;
  out << "The digit files d0.dat to d9.dat load from "
      << (folder.empty() ? std::string{"the working directory"} : folder.string()) << '\n';
  return 0;
}

}  // namespace korva
