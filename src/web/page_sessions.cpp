// Building each kind of run on the browser's platform and turning how it ended into the exit
// status, as the desktop program does on SDL.
#include "web/page_sessions.h"

#include <emscripten.h>
#include <unistd.h>

#include <exception>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <variant>

#include "core/game.h"
#include "core/rider_table.h"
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

constexpr const char* kReplayFolder = "/replays";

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

// The page shows the session's standings on its end panel and keeps them for the next visit.
EM_JS(void, korva_js_tell_standings, (const char* json), {
  if (Module.korvaOnStandings) Module.korvaOnStandings(JSON.parse(UTF8ToString(json)));
});

// Each rider's name, score and wins, as the round report counts them.
void tellStandings(const GameSession& session) {
  std::ostringstream json;
  json << '[';
  for (int rider = 1; rider <= kRiderCount; ++rider) {
    json << (rider > 1 ? "," : "") << R"({"rider":")" << riderName(rider) << R"(","score":)"
         << session.score[rider] << R"(,"wins":)" << session.wins[rider] << '}';
  }
  json << ']';
  korva_js_tell_standings(json.str().c_str());
}

}  // namespace

int playInPage(const std::string& recordFile) {
  return exitStatusOf([&]() -> int {
    SessionRecorder recorder(recordFile, std::string{kGameVersion});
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
    try {
      runRecordedSession(game, chance, keys, &recorder, {}, std::nullopt);
    } catch (const ProgramExit&) {
      tellStandings(game.session);
      throw;
    }
  });
}

int replayInPage(const std::string& replayFile, std::ostream& out, std::ostream& errors) {
  // The page lays each recording in its replays folder under the name the player gave, so the
  // game's messages name it as given; the digit files stay in the folder the game starts in.
  ::chdir(kReplayFolder);
  auto read = readRecordingFile(replayFile);
  ::chdir("/");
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
        replaySession(game, chance, waits, recording, true,
                      [&](const std::string& line) { out << line << std::endl; });
    if (outcome.divergence) {
      errors << "korva: " << replayFile << ": the replay parts from the recording in round "
             << outcome.divergence->round << " at step " << outcome.divergence->step << '\n';
    }
    return outcome.status;
  });
}

}  // namespace korva
