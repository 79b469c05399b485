// The ways a session can be run besides plain play: recorded to a file, replayed from one, or
// computer-only rounds counted out headless. Each is a stack of session steps on a Game that
// the caller has built on its platform, run by the one session loop.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/chance.h"
#include "replay/recorder.h"
#include "replay/replayer.h"
#include "session/session.h"

namespace korva {

using RoundLineSink = std::function<void(const std::string&)>;

// Tells the line of each round played out, and ends the session (status 0) after `rounds`
// rounds if given. With `standing`, told the rounds' stages, a round a stop ends (a signal, a
// closed window) is told too, with its "stopped" line where the replay of its recording
// reaches it: a run and its replay print the same lines.
class RoundLines final : public ForwardingSteps {
 public:
  RoundLines(SessionSteps& inner, RoundLineSink sink, std::optional<long> rounds,
             RoundStanding* standing = nullptr);
  SessionStepResult playRound(Game& game) override;

 private:
  void tellStopped(const Game& game) const;

  RoundLineSink sink_;
  std::optional<long> rounds_;
  RoundStanding* standing_;
  long played_ = 0;
};

// A round with no keys at all: every rider stays with the computer pilot.
class NoStepKeys final : public StepKeys {
 public:
  std::vector<std::string> keysForStep(long) override { return {}; }
};

// The session of `steps` on `game` (whose chance is `chance`, which the recording takes its seed
// from), recorded into `recorder` when given (`steps` tell it their rounds' keys, and, with no
// `standing` to tell the rounds' stages to, end a round the session ends inside in it
// themselves); with `lines`, each round's line is told and the session ends after `rounds`.
SessionEnding runRecordedSteps(Game& game, const SeededChance& chance, SessionSteps& steps,
                               Recorder* recorder, RoundLineSink lines, std::optional<long> rounds,
                               RoundStanding* standing = nullptr);

// The game's own steps with their rounds' keys from `keys`, run as runRecordedSteps does.
SessionEnding runRecordedSession(Game& game, const SeededChance& chance, StepKeys& keys,
                                 Recorder* recorder, RoundLineSink lines,
                                 std::optional<long> rounds);

struct ReplayOutcome {
  int status = 0;
  std::optional<ReplayDivergence> divergence;
};

// Plays `recording` on `game`, whose keyboard is `waits` and whose chance is seeded with the
// recording's seed. Returns when the replay ends: at the end of the recording, at Escape or a
// closed window, or where the replay stopped agreeing with the recording.
ReplayOutcome replaySession(Game& game, ReplayWaits& waits, const Recording& recording,
                            ReplayPace pace, RoundLineSink lines);

}  // namespace korva
