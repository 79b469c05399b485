// Building each kind of run on the browser's platform and turning how it ended into the exit
// status, as the desktop program does on SDL.
#include "web/page_sessions.h"

#include <exception>
#include <iostream>
#include <optional>
#include <variant>

#include "core/game.h"
#include "core/version.h"
#include "platform/chance.h"
#include "platform/display.h"
#include "platform/program_control.h"
#include "platform/tone_generator.h"
#include "platform/web/browser_platform.h"
#include "replay/recording_file.h"
#include "replay/session_runs.h"

namespace korva {
namespace {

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

}  // namespace

int playInPage(const std::string& recordFile) {
  return exitStatusOf([&]() -> int {
    Recorder recorder(recordFile, std::string{kGameVersion});
    recorder.checkWritable();
    Display display;
    BrowserPlatform browser{display.frame};
    PagePlatform& platform = browser.services();
    QueuedToneGenerator tones{platform, platform};
    SeededChance chance;
    Game game{.display = display,
              .keyboard = platform,
              .tones = tones,
              .chance = chance,
              .clock = platform,
              .presentation = platform};
    KeyboardStepKeys keys(game.keyboard);
    // The page keeps the last picture behind its end line: nothing to give back to a desktop.
    return runRecordedSession(game, chance, keys, &recorder, {}, std::nullopt).status;
  });
}

int replayInPage(const std::string& replayFile, std::ostream& out, std::ostream& errors) {
  auto read = readRecordingFile(replayFile);
  if (const auto* message = std::get_if<std::string>(&read)) {
    errors << "korva: " << *message << '\n';
    return 1;
  }
  const Recording& recording = std::get<Recording>(read);
  return exitStatusOf([&]() -> int {
    Display display;
    BrowserPlatform browser{display.frame};
    PagePlatform& platform = browser.services();
    QueuedToneGenerator tones{platform, platform};
    SeededChance chance(recording.seed);
    // The player's own keys only end the replay (Escape).
    ReplayWaits waits(platform, &platform);
    Game game{.display = display,
              .keyboard = waits,
              .tones = tones,
              .chance = chance,
              .clock = platform,
              .presentation = platform};
    const ReplayOutcome outcome =
        replaySession(game, chance, waits, recording, ReplayPace::AsRecorded,
                      [&](const std::string& line) { out << line << std::endl; });
    if (outcome.divergence) {
      errors << "korva: " << replayFile << ": the replay parts from the recording in round "
             << outcome.divergence->round << " at step " << outcome.divergence->step << '\n';
    }
    return outcome.status;
  });
}

}  // namespace korva
