// Replaying a recording headless for a test.
#include "support/replay_check.h"

#include <variant>

#include "core/play_state.h"
#include "platform/headless/immediate_presentation.h"
#include "platform/headless/recording_tones.h"
#include "platform/headless/virtual_clock.h"
#include "replay/recording_file.h"
#include "replay/session_runs.h"
#include "support/headless_game.h"

namespace korva {

int replayStatus(const std::filesystem::path& file, std::string& lastLine,
                 std::vector<std::string>* lines) {
  auto read = readRecordingFile(file);
  if (const auto* message = std::get_if<std::string>(&read)) {
    lastLine = *message;
    return -1;
  }
  const Recording& recording = std::get<Recording>(read);
  const std::string text = recordingText(recording);
  const auto end = text.find_last_not_of('\n');
  lastLine = text.substr(text.rfind('\n', end) + 1, end - text.rfind('\n', end));
  PlayState play;
  RecordingToneGenerator tones;
  VirtualClock clock;
  ImmediatePresentation presentation;
  SeededChance chance(play.generator, recording.seed);
  ReplayWaits waits{clock, nullptr};
  Game game{play, waits, tones, chance, clock, presentation, {committedAssetsFolder()}};
  return replaySession(game, waits, recording, ReplayPace::AtOnce,
                       [lines](const std::string& line) {
                         if (lines != nullptr) lines->push_back(line);
                       })
      .status;
}

}  // namespace korva
