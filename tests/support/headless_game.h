// A whole game on the headless machine, with scripted keys and chance and recorded tones. Tests run
// a title, a round or a session on it and read back the picture, the palette, the tones and how the
// program ended.
#pragma once

#include <filesystem>
#include <optional>

#include "core/game.h"
#include "platform/display.h"
#include "platform/headless/headless_machine.h"
#include "platform/headless/immediate_presentation.h"
#include "platform/headless/recording_tones.h"
#include "platform/headless/scripted_chance.h"
#include "platform/headless/scripted_keyboard.h"
#include "platform/headless/virtual_clock.h"
#include "platform/program_control.h"
#include "session/session.h"

namespace korva {

// How a run ended: with an exit status (Escape, a stop), or with the script out of keys.
struct RunEnd {
  std::optional<int> exitStatus;
  bool scriptExhausted = false;
};

class HeadlessGame {
 public:
  // `glyphFolder` becomes the one folder searched for the glyph files; none: the working
  // directory.
  explicit HeadlessGame(std::filesystem::path glyphFolder = {}, std::uint64_t chanceSeed = 1);
  HeadlessGame(const HeadlessGame&) = delete;
  HeadlessGame& operator=(const HeadlessGame&) = delete;

  // Each runs until it returns, the program stops, or the script runs out of keys.
  template <typename Operation>
  RunEnd run(Operation&& operation) {
    try {
      operation(game);
    } catch (const ProgramExit& exit) {
      return RunEnd{exit.status, false};
    } catch (const ScriptExhausted&) {
      return RunEnd{std::nullopt, true};
    }
    return RunEnd{};
  }
  // A session's ending is its exit status.
  RunEnd runSession() {
    std::optional<int> status;
    RunEnd end = run([&status](Game& g) { status = korva::runSession(g).status; });
    if (status) end.exitStatus = status;
    return end;
  }
  RunEnd runSession(SessionSteps& steps) {
    std::optional<int> status;
    RunEnd end = run([&](Game& g) { status = korva::runSession(g, steps).status; });
    if (status) end.exitStatus = status;
    return end;
  }

  // The play state the game plays on, and the headless machine, its keys and tones those of
  // the test's script.
  PlayState play;
  HeadlessMachine machine;
  Display& display = play.display;
  ScriptedKeyboard keyboard;
  RecordingToneGenerator tones;
  ScriptedChance chance;
  VirtualClock& clock = machine.virtualClock();
  ImmediatePresentation& presentation = machine.immediatePresentation();
  Game game;
};

// The committed glyph files, for tests that need real readouts.
std::filesystem::path committedAssetsFolder();

}  // namespace korva
