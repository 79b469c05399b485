// Feeds any bytes to the recording reader: it must answer with a recording or a fault, never
// crash, hang or read out of bounds; a recording it accepts must write back to a text that reads
// as the same recording; and replayed, a recording it accepts either agrees to its end (every
// round's line, at the checksum the file gives) or parts at a round and a step it names.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/game.h"
#include "core/play_state.h"
#include "platform/chance.h"
#include "platform/headless/immediate_presentation.h"
#include "platform/headless/virtual_clock.h"
#include "platform/silent_tones.h"
#include "replay/recording_file.h"
#include "replay/session_runs.h"
#include "session/state_checksum.h"

#include "require.h"

namespace {

// Replays the recording headless on a game of its own, fresh for every input.
void replayAgreesOrNamesWhereNot(const korva::Recording& recording) {
  using namespace korva;
  using fuzz::require;
  PlayState play;
  SilentTones tones;
  VirtualClock clock;
  ImmediatePresentation presentation;
  SeededChance chance(play.generator, recording.seed);
  ReplayWaits waits(clock, nullptr);
  Game game{play, waits, tones, chance, clock, presentation, {KORVA_ASSETS_DIR}};
  std::vector<std::string> lines;
  const ReplayOutcome outcome =
      replaySession(game, waits, recording, ReplayPace::AtOnce,
                    [&](const std::string& line) { lines.push_back(line); });
  if (outcome.status == 0) {
    require(!outcome.divergence);
    require(lines.size() == recording.rounds.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
      require(lines[i].ends_with(" checksum " + checksumText(recording.rounds[i].checksum)));
    }
    return;
  }
  require(outcome.status == 1 && outcome.divergence.has_value());
  const long round = outcome.divergence->round;
  require(round >= 1 && round <= static_cast<long>(recording.rounds.size()));
  require(outcome.divergence->step >= 0 && outcome.divergence->step < kMostRoundSteps);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace korva;
  using fuzz::require;
  const std::string_view text{reinterpret_cast<const char*>(data), size};
  const auto parsed = parseRecording(text);
  if (const auto* fault = std::get_if<RecordingFault>(&parsed)) {
    require(!fault->message.empty());
    return 0;
  }
  const Recording& recording = std::get<Recording>(parsed);
  const auto again = parseRecording(recordingText(recording));
  require(std::holds_alternative<Recording>(again) && std::get<Recording>(again) == recording);
  replayAgreesOrNamesWhereNot(recording);
  return 0;
}
