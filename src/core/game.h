// Everything one run of the game works on: its live play state, the platform services it was
// handed and the digit glyphs. Passed explicitly to the operations; nothing is global.
#pragma once

#include <filesystem>
#include <vector>

#include "core/digit_glyphs.h"
#include "core/play_state.h"
#include "platform/chance.h"
#include "platform/clock.h"
#include "platform/keyboard.h"
#include "platform/presentation.h"
#include "platform/tone_generator.h"

namespace korva {

struct Game {
  // Owned by the run, which opened its machine on the play state's display.
  PlayState& play;
  Keyboard& keyboard;
  ToneGenerator& tones;
  // The computer pilot's draws and the session's seeding: a SeededChance on the play state's
  // generator, or a test's script.
  Chance& chance;
  Clock& clock;
  Presentation& presentation;
  // The folders searched in order for "d0.dat" .. "d9.dat"; none means the working directory.
  std::vector<std::filesystem::path> glyphFolders{};
  DigitCells digits{};
};

}  // namespace korva
