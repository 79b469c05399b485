// Stacking the session's steps for recording, replaying and counted headless rounds.
#include "replay/session_runs.h"

#include <utility>

#include "platform/program_control.h"
#include "replay/round_line.h"

namespace korva {

RoundLines::RoundLines(SessionSteps& inner, const SeededChance& chance, RoundLineSink sink,
                       std::optional<long> rounds)
    : ForwardingSteps(inner), chance_(chance), sink_(std::move(sink)), rounds_(rounds) {}

void RoundLines::playRound(Game& game) {
  inner().playRound(game);
  ++played_;
  sink_(roundLine(played_, game.round.steps, true, game.session,
                  gameChecksum(game, chance_.generator())));
  if (rounds_ && played_ >= *rounds_) endProgram(0);
}

void runRecordedSession(Game& game, const SeededChance& chance, StepKeys& keys,
                        SessionRecorder* recorder, RoundLineSink lines,
                        std::optional<long> rounds) {
  std::optional<RecordingStepKeys> recordingKeys;
  if (recorder != nullptr) recordingKeys.emplace(keys, *recorder, game, chance);
  GameSteps base(recordingKeys ? &*recordingKeys : &keys);
  std::optional<RecordingSteps> recorded;
  if (recorder != nullptr) recorded.emplace(base, *recorder, chance);
  SessionSteps& kept = recorded ? static_cast<SessionSteps&>(*recorded) : base;
  if (!lines) runSession(game, kept);
  RoundLines counted(kept, chance, std::move(lines), rounds);
  runSession(game, counted);
}

ReplayOutcome replaySession(Game& game, const SeededChance& chance, ReplayWaits& waits,
                            const Recording& recording, bool paced, RoundLineSink lines) {
  ReplayStepKeys keys(game, chance, waits);
  GameSteps base(&keys);
  ReplaySteps steps(
      base, recording, keys, waits, chance, paced,
      lines ? std::move(lines) : [](const std::string&) {});
  try {
    runSession(game, steps);
  } catch (const ProgramExit& exit) {
    return {exit.status, steps.divergence()};
  }
}

}  // namespace korva
