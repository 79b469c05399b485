// Building each kind of run on its platform and turning how it ended into the exit status.
#include "app/session_modes.h"

#include <exception>
#include <iostream>
#include <utility>
#include <variant>

#include "app/controller_keys.h"
#include "core/game.h"
#include "core/version.h"
#include "platform/chance.h"
#include "platform/display.h"
#include "platform/headless/immediate_presentation.h"
#include "platform/headless/unattended_keyboard.h"
#include "platform/headless/virtual_clock.h"
#include "platform/program_control.h"
#include "platform/quoted_name.h"
#include "platform/sdl/sdl_platform.h"
#include "platform/silent_tones.h"
#include "platform/stop_signals.h"
#include "platform/tone_generator.h"
#include "replay/recording_file.h"
#include "replay/session_runs.h"
#include "session/program_stop.h"
#include "session/session.h"

namespace korva {
namespace {

// The game on memory-only services: no window, no sound, and a clock that never waits (but
// ends the program at a stop signal).
struct HeadlessPlatform {
  explicit HeadlessPlatform(const StopSignals& signals) : clock(virtualClock, signals) {}
  Display display;
  SilentTones tones;
  VirtualClock virtualClock;
  SignalStopClock clock;
  ImmediatePresentation presentation;

  Game game(Keyboard& keyboard, Chance& chance, const std::vector<std::filesystem::path>& folders) {
    return Game{.display = display,
                .keyboard = keyboard,
                .tones = tones,
                .chance = chance,
                .clock = clock,
                .presentation = presentation,
                .glyphFolders = folders};
  }
};

// The game in the window: the SDL platform is its clock and its screen.
Game windowGame(Display& display, SdlPlatform& platform, Keyboard& keyboard, ToneGenerator& tones,
                Chance& chance, const std::vector<std::filesystem::path>& folders) {
  return Game{.display = display,
              .keyboard = keyboard,
              .tones = tones,
              .chance = chance,
              .clock = platform,
              .presentation = platform,
              .glyphFolders = folders};
}

std::string divergenceLine(const std::string& replayFile, const ReplayDivergence& at) {
  const std::string file = quotedName(replayFile);
  const std::string where =
      "round " + std::to_string(at.round) + " at step " + std::to_string(at.step);
  if (at.kind == ReplayDivergence::Kind::EndedEarly) {
    return "korva: " + file + ": the replay ended in " + where +
           ", before the end of the recording";
  }
  return "korva: " + file + ": the replay parts from the recording in " + where;
}

// Runs a session that ends by a ProgramExit (or an error, told on stderr) into an exit status.
template <typename Run>
int exitStatusOf(Run&& run) {
  try {
    return run();
  } catch (const ProgramExit& exit) {
    return exit.status;
  } catch (const std::exception& error) {
    std::cerr << "korva: " << error.what() << '\n';
    return 1;
  }
}

std::variant<Recording, int> readReplay(const std::string& file) {
  auto read = readRecordingFile(file);
  if (auto* message = std::get_if<std::string>(&read)) {
    std::cerr << "korva: " << *message << '\n';
    return 1;
  }
  // It replays all the same; should it part, a change to the rules may be why.
  const Recording& recording = std::get<Recording>(read);
  if (recording.gameVersion != kGameVersion) {
    std::cerr << "korva: " << quotedName(file) << ": recorded by korva " << recording.gameVersion
              << ", this is " << kGameVersion << '\n';
  }
  return std::get<Recording>(std::move(read));
}

}  // namespace

int playInWindow(StopSignals& signals, const PlayOptions& options) {
  return exitStatusOf([&]() -> int {
    std::optional<SessionRecorder> recorder;
    if (options.recordFile) {
      recorder.emplace(*options.recordFile, std::string{kGameVersion});
      recorder->checkWritable();
    }
    Display display;
    SdlPlatform platform{display.frame, controllerKeysFromSteering(), options.fullScreen};
    const StopSignalWake wake(signals, &SdlPlatform::requestQuit);
    QueuedToneGenerator tones{platform, platform};
    SeededChance chance(options.seed);
    Game game = windowGame(display, platform, platform, tones, chance, options.glyphFolders);
    try {
      if (!recorder) runSession(game);
      KeyboardStepKeys keys(game.keyboard);
      try {
        runRecordedSession(game, chance, keys, &*recorder, {}, std::nullopt);
      } catch (const RecordingNotWritten& error) {
        // A player still at the game reads it on the screen, as a bad digit file's stop.
        if (error.sessionEnding) throw;
        std::string message = error.what();
        message[0] = 'C';
        stopWithMessage(game, message, "");
      }
    } catch (const ProgramExit&) {
      // Back to the desktop's own picture; the platform's destructor then leaves full screen
      // and closes the window and the sound.
      display.setMode(DisplayMode::StartUp);
      throw;
    }
  });
}

int replayInWindow(StopSignals& signals, const std::vector<std::filesystem::path>& glyphFolders,
                   bool fullScreen, const std::string& replayFile) {
  auto read = readReplay(replayFile);
  if (const int* status = std::get_if<int>(&read)) return *status;
  const Recording& recording = std::get<Recording>(read);
  return exitStatusOf([&]() -> int {
    Display display;
    SdlPlatform platform{display.frame, controllerKeysFromSteering(), fullScreen};
    const StopSignalWake wake(signals, &SdlPlatform::requestQuit);
    ReplayWaits waits(platform, &platform);
    ReplayClock clock(platform, waits);
    QueuedToneGenerator tones{clock, platform};
    SeededChance chance(recording.seed);
    Game game{.display = display,
              .keyboard = waits,
              .tones = tones,
              .chance = chance,
              .clock = clock,
              .presentation = platform,
              .glyphFolders = glyphFolders};
    const ReplayOutcome outcome = replaySession(game, chance, waits, recording, true, {});
    display.setMode(DisplayMode::StartUp);
    if (outcome.divergence) std::cerr << divergenceLine(replayFile, *outcome.divergence) << '\n';
    return outcome.status;
  });
}

int replayHeadless(StopSignals& signals, const std::vector<std::filesystem::path>& glyphFolders,
                   const std::string& replayFile, std::ostream& out, std::ostream& errors) {
  auto read = readReplay(replayFile);
  if (const int* status = std::get_if<int>(&read)) return *status;
  const Recording& recording = std::get<Recording>(read);
  return exitStatusOf([&]() -> int {
    HeadlessPlatform platform(signals);
    SeededChance chance(recording.seed);
    ReplayWaits waits(platform.clock, nullptr);
    Game game = platform.game(waits, chance, glyphFolders);
    const ReplayOutcome outcome =
        replaySession(game, chance, waits, recording, false,
                      [&](const std::string& line) { out << line << '\n'; });
    out.flush();
    if (outcome.divergence) errors << divergenceLine(replayFile, *outcome.divergence) << '\n';
    return outcome.status;
  });
}

int playHeadlessRounds(StopSignals& signals, const std::vector<std::filesystem::path>& glyphFolders,
                       long rounds, std::optional<std::uint64_t> seed,
                       const std::optional<std::string>& recordFile, std::ostream& out) {
  return exitStatusOf([&]() -> int {
    std::optional<SessionRecorder> recorder;
    if (recordFile) {
      recorder.emplace(*recordFile, std::string{kGameVersion});
      recorder->checkWritable();
    }
    HeadlessPlatform platform(signals);
    SeededChance chance(seed);
    UnattendedKeyboard keyboard;
    Game game = platform.game(keyboard, chance, glyphFolders);
    NoStepKeys keys;
    try {
      runRecordedSession(
          game, chance, keys, recorder ? &*recorder : nullptr,
          [&](const std::string& line) { out << line << '\n'; }, rounds);
    } catch (const ProgramExit&) {
      out.flush();
      throw;
    }
  });
}

}  // namespace korva
