// Stacking the session's steps for recording, replaying and counted headless rounds.
#include "replay/session_runs.h"

#include <utility>

#include "platform/program_control.h"
#include "replay/round_line.h"

namespace korva {

namespace {

// A round's keys as they come, its stages told to `standing`: for the rounds' lines of a run
// that keeps no recording, whose stopped round is told where a recording would have kept it.
class StandingStepKeys final : public StepKeys {
 public:
  StandingStepKeys(StepKeys& keys, const Game& game, RoundStanding& standing)
      : keys_(keys), game_(game), standing_(standing) {}
  std::vector<std::string> keysForStep(long step) override {
    standing_.stepsBegin();
    return keys_.keysForStep(step);
  }
  void stepPlayed(long step) override { keys_.stepPlayed(step); }
  std::vector<int> ridersBackToPilot(long step) override {
    standing_.stepsBegin();
    return keys_.ridersBackToPilot(step);
  }
  void settlementBegins() override {
    standing_.settles(game_.play);
    keys_.settlementBegins();
  }

 private:
  StepKeys& keys_;
  const Game& game_;
  RoundStanding& standing_;
};

}  // namespace

RoundLines::RoundLines(SessionSteps& inner, RoundLineSink sink, std::optional<long> rounds,
                       RoundStanding* standing)
    : ForwardingSteps(inner), sink_(std::move(sink)), rounds_(rounds), standing_(standing) {}

void RoundLines::tellStopped(const Game& game) const {
  if (standing_ == nullptr) return;
  const StoppedRound at = standing_->stopped(game.play.round.steps, game.play);
  GameSession session = game.play.session;
  session.score = at.score;
  sink_(stoppedRoundLine(played_ + 1, at.steps, session, at.checksum));
}

SessionStepResult RoundLines::playRound(Game& game) {
  if (standing_ != nullptr) standing_->begins(game.play);
  SessionStepResult end;
  try {
    end = inner().playRound(game);
  } catch (const ProgramExit& stop) {
    // The run ends with the stop's own status, whether or not its last line can be written.
    try {
      tellStopped(game);
    } catch (const ProgramExit&) {
    }
    throw;
  }
  if (end) return end;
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
  RoundLines counted(kept, std::move(lines), rounds, standing);
  return runSession(game, counted);
}

SessionEnding runRecordedSession(Game& game, const SeededChance& chance, StepKeys& keys,
                                 Recorder* recorder, RoundLineSink lines,
                                 std::optional<long> rounds) {
  RoundStanding standing;
  std::optional<RecordingStepKeys> recordingKeys;
  std::optional<StandingStepKeys> standingKeys;
  if (recorder != nullptr) {
    recordingKeys.emplace(keys, *recorder, game, standing);
  } else {
    standingKeys.emplace(keys, game, standing);
  }
  GameSteps base(recordingKeys ? static_cast<StepKeys*>(&*recordingKeys) : &*standingKeys);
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
