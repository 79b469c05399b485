// Stacking the session's steps for recording, replaying and counted headless rounds.
#include "replay/session_runs.h"

#include <utility>

#include "platform/program_control.h"
#include "replay/round_line.h"

namespace korva {

RoundLines::RoundLines(SessionSteps& inner, RoundLineSink sink, std::optional<long> rounds)
    : ForwardingSteps(inner), sink_(std::move(sink)), rounds_(rounds) {}

SessionStepResult RoundLines::playRound(Game& game) {
  if (SessionStepResult end = inner().playRound(game)) return end;
  ++played_;
  sink_(roundLine(played_, game.play.round.steps, game.play.session, game.play.checksum()));
  if (rounds_ && played_ >= *rounds_) return SessionEnding{0, {}};
  return kSessionGoesOn;
}

SessionEnding runRecordedSteps(Game& game, const SeededChance& chance, SessionSteps& steps,
                               Recorder* recorder, RoundLineSink lines, std::optional<long> rounds,
                               RoundStanding* standing) {
  std::optional<RecordingSteps> recorded;
  if (recorder != nullptr) recorded.emplace(steps, *recorder, chance, standing);
  SessionSteps& kept = recorded ? static_cast<SessionSteps&>(*recorded) : steps;
  if (!lines) return runSession(game, kept);
  RoundLines counted(kept, std::move(lines), rounds);
  return runSession(game, counted);
}

SessionEnding runRecordedSession(Game& game, const SeededChance& chance, StepKeys& keys,
                                 Recorder* recorder, RoundLineSink lines,
                                 std::optional<long> rounds) {
  RoundStanding standing;
  std::optional<RecordingStepKeys> recordingKeys;
  if (recorder != nullptr) recordingKeys.emplace(keys, *recorder, game, standing);
  GameSteps base(recordingKeys ? &*recordingKeys : &keys);
  return runRecordedSteps(game, chance, base, recorder, std::move(lines), rounds, &standing);
}

ReplayOutcome replaySession(Game& game, ReplayWaits& waits, const Recording& recording,
                            ReplayPace pace, RoundLineSink lines) {
  ReplayStepKeys keys(game, waits);
  GameSteps base(&keys);
  ReplaySteps steps(
      base, recording, keys, waits, pace, lines ? std::move(lines) : [](const std::string&) {});
  try {
    const SessionEnding ending = runSession(game, steps);
    return {ending.status, steps.divergence()};
  } catch (const ProgramExit& exit) {
    // The window closed (or a signal came) while the replay played: it ends there all the same.
    return {exit.status, steps.divergence()};
  }
}

}  // namespace korva
