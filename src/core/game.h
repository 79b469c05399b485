// Everything one run of the game works on: the platform services it was handed, the shared
// records and the digit glyphs. Passed explicitly to the operations; nothing is global.
#pragma once

#include <filesystem>
#include <vector>

#include "core/digit_glyphs.h"
#include "core/game_state.h"
#include "platform/chance.h"
#include "platform/clock.h"
#include "platform/display.h"
#include "platform/keyboard.h"
#include "platform/presentation.h"
#include "platform/tone_generator.h"

namespace korva {

struct Game {
  Display& display;
  Keyboard& keyboard;
  ToneGenerator& tones;
  Chance& chance;
  Clock& clock;
  Presentation& presentation;
  // The folders searched in order for "d0.dat" .. "d9.dat"; none means the working directory.
  std::vector<std::filesystem::path> glyphFolders{};
  GameSession session{};
  RoundState round{};
  DigitCells digits{};
};

}  // namespace korva
