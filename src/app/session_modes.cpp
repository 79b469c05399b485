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
#include "platform/sdl/sdl_platform.h"
#include "platform/silent_tones.h"
#include "platform/tone_generator.h"
#include "replay/recording_file.h"
#include "replay/session_runs.h"
#include "session/session.h"

namespace korva {
namespace {

// The game on memory-only services: no window, no sound, and a clock that never waits.
struct HeadlessPlatform {
  Display display;
  SilentTones tones;
  VirtualClock clock;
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

std::string divergenceLine(const std::string& file, const ReplayDivergence& at) {
  return "korva: " + file + ": the replay parts from the recording in round " +
         std::to_string(at.round) + " at step " + std::to_string(at.step);
}

// Runs a session into its exit status: as it ended, by a ProgramExit, or by an error (told on
// stderr).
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
  return std::get<Recording>(std::move(read));
}

}  // namespace

int playInWindow(const PlayOptions& options) {
  return exitStatusOf([&]() -> int {
    std::optional<Recorder> recorder;
    if (options.recordFile) {
      recorder.emplace(*options.recordFile, std::string{kGameVersion});
      recorder->checkWritable();
    }
    Display display;
    SdlPlatform platform{display.frame, controllerKeysFromSteering(), options.fullScreen};
    QueuedToneGenerator tones{platform, platform};
    SeededChance chance(options.seed);
    Game game = windowGame(display, platform, platform, tones, chance, options.glyphFolders);
    try {
      KeyboardStepKeys keys(game.keyboard);
      const SessionEnding ending =
          recorder ? runRecordedSession(game, chance, keys, &*recorder, {}, std::nullopt)
                   : runSession(game);
      display.setMode(DisplayMode::StartUp);
      return ending.status;
    } catch (const ProgramExit&) {
      // Back to the desktop's own picture; the platform's destructor then leaves full screen
      // and closes the window and the sound.
      display.setMode(DisplayMode::StartUp);
      throw;
    }
  });
}

int replayInWindow(const std::vector<std::filesystem::path>& glyphFolders, bool fullScreen,
                   const std::string& replayFile) {
  auto read = readReplay(replayFile);
  if (const int* status = std::get_if<int>(&read)) return *status;
  const Recording& recording = std::get<Recording>(read);
  return exitStatusOf([&]() -> int {
    Display display;
    SdlPlatform platform{display.frame, controllerKeysFromSteering(), fullScreen};
    QueuedToneGenerator tones{platform, platform};
    SeededChance chance(recording.seed);
    ReplayWaits waits(platform, &platform);
    Game game = windowGame(display, platform, waits, tones, chance, glyphFolders);
    const ReplayOutcome outcome =
        replaySession(game, chance, waits, recording, ReplayPace::AsRecorded, {});
    display.setMode(DisplayMode::StartUp);
    if (outcome.divergence) std::cerr << divergenceLine(replayFile, *outcome.divergence) << '\n';
    return outcome.status;
  });
}

int replayHeadless(const std::vector<std::filesystem::path>& glyphFolders,
                   const std::string& replayFile, std::ostream& out, std::ostream& errors) {
  auto read = readReplay(replayFile);
  if (const int* status = std::get_if<int>(&read)) return *status;
  const Recording& recording = std::get<Recording>(read);
  return exitStatusOf([&]() -> int {
    HeadlessPlatform platform;
    SeededChance chance(recording.seed);
    ReplayWaits waits(platform.clock, nullptr);
    Game game = platform.game(waits, chance, glyphFolders);
    const ReplayOutcome outcome =
        replaySession(game, chance, waits, recording, ReplayPace::AtOnce,
                      [&](const std::string& line) { out << line << '\n'; });
    out.flush();
    if (outcome.divergence) errors << divergenceLine(replayFile, *outcome.divergence) << '\n';
    return outcome.status;
  });
}

int playHeadlessRounds(const std::vector<std::filesystem::path>& glyphFolders, long rounds,
                       std::optional<std::uint64_t> seed,
                       const std::optional<std::string>& recordFile, std::ostream& out) {
  return exitStatusOf([&]() -> int {
    std::optional<Recorder> recorder;
    if (recordFile) {
      recorder.emplace(*recordFile, std::string{kGameVersion});
      recorder->checkWritable();
    }
    HeadlessPlatform platform;
    SeededChance chance(seed);
    UnattendedKeyboard keyboard;
    Game game = platform.game(keyboard, chance, glyphFolders);
    NoStepKeys keys;
    try {
      const SessionEnding ending = runRecordedSession(
          game, chance, keys, recorder ? &*recorder : nullptr,
          [&](const std::string& line) { out << line << '\n'; }, rounds);
      out.flush();
      return ending.status;
    } catch (const ProgramExit&) {
      out.flush();
      throw;
    }
  });
}

}  // namespace korva
