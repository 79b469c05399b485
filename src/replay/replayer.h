// Playing a recording back: the rounds take their keys from the file, the waits last as long as
// they did, and every keyed step and every round's end is checked against the recorded state.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/clock.h"
#include "platform/keyboard.h"
#include "replay/recording.h"
#include "round/round.h"
#include "session/session.h"

namespace korva {

// The keyboard of a replayed session, for its waits: each lasts as long as it is set to, and a
// key then ends it. On the player's own keyboard (in a window) Escape ends the replay and every
// other key does nothing.
class ReplayWaits final : public Keyboard {
 public:
  ReplayWaits(Clock& clock, Keyboard* watched);

  void setWait(Duration length) { wait_ = length; }
  std::string pollKey() override;
  void waitKey() override;
  void waitForTypedKey() override;
  void discardTypedKeys() override;

  // Throws ViewerEscaped when Escape was typed on the watched keyboard.
  void checkForEscape();

 private:
  void waitOut();

  Clock& clock_;
  Keyboard* watched_;
  Duration wait_{};
  bool keyWaiting_ = false;
};

// Escape on the player's own keyboard, thrown from inside the replay's waits and rounds to
// the replay's steps, which end the session there.
struct ViewerEscaped {};

// How a replay's waits are paced: as long as they lasted (at most kLongestReplayedWait), or
// passed at once.
enum class ReplayPace { AsRecorded, AtOnce };

// Where a replay stopped agreeing with its recording: the round from 1 and the step from 0.
struct ReplayDivergence {
  enum class Kind {
    Parted,      // the state differs from the recording's
    EndedEarly,  // the session ended there, and the recording goes on after it
  };
  long round = 0;
  long step = 0;
  Kind kind = Kind::Parted;
};

// Told where a replay stands as it plays, at every step of a round.
class ReplayPlaceWatch {
 public:
  virtual ~ReplayPlaceWatch() = default;
  // Step `step` of round `round` is about to be played: the state is that after `step` steps.
  virtual void stepBegins(long round, long step) = 0;
  // Step `step` of round `round` has been played, and agreed with the recording.
  virtual void stepEnded(long round, long step) = 0;
};

// A round's keys from the recording, each keyed step checked against the check noted after it.
class ReplayStepKeys final : public StepKeys {
 public:
  ReplayStepKeys(const Game& game, ReplayWaits& waits);

  void startRound(long number, const RecordedRound& round);
  // The same, for a round whose first `step` steps are already played (a replay taken back to
  // a capture of it).
  void resumeRound(long number, const RecordedRound& round, long step);
  void setWatch(ReplayPlaceWatch* watch) { watch_ = watch; }
  // Off, the keyed steps' checks are not taken: for steps already checked once, played again.
  void setChecking(bool checking) { checking_ = checking; }
  std::vector<std::string> keysForStep(long step) override;
  void stepPlayed(long step) override;
  std::vector<int> ridersBackToPilot(long step) override;

 private:
  const RecordedStep* keyedAt(long step) const;

  const Game& game_;
  ReplayWaits& waits_;
  long number_ = 0;
  const RecordedRound* round_ = nullptr;
  std::size_t next_ = 0;         // the first keyed step not yet reached
  std::size_t nextRelease_ = 0;  // the first release not yet reached
  ReplayPlaceWatch* watch_ = nullptr;
  bool checking_ = true;
};

// The session's steps driven by a recording.
class ReplaySteps final : public ForwardingSteps {
 public:
  // `inner` must take its rounds' keys from `keys`. `line` is told each round's line. The
  // session ends with status 0 where the recording does or the player presses Escape, and
  // with status 1 where the replay stops agreeing with it.
  ReplaySteps(SessionSteps& inner, const Recording& recording, ReplayStepKeys& keys,
              ReplayWaits& waits, ReplayPace pace, std::function<void(const std::string&)> line);

  SessionStepResult showTitle(Game& game) override;
  SessionStepResult loadDigitGlyphs(Game& game) override;
  SessionStepResult playRound(Game& game) override;
  SessionStepResult flashArena(Game& game) override;
  SessionStepResult showRoundReport(Game& game) override;
  // Round `resumeAt` named, from the step its state stands at.
  SessionStepResult continueRound(Game& game) override;

  // The session goes on from a capture taken in round `round` after `step` of its steps
  // (continueSession then plays on from it).
  void resumeAt(long round, long step);

  // Set once the replay has stopped agreeing with the recording; the session then ends.
  const std::optional<ReplayDivergence>& divergence() const { return divergence_; }

 private:
  void setWait(const WaitEnding& ending);
  SessionEnding diverge(long round, long step);
  // Ends the replay where the recording says the session ended (status 0), or with status 1
  // when the recording holds more than was played: every line of it is accounted for.
  SessionEnding endAsRecorded(long step);
  // The round from `play` (its set-up and steps, or its steps from a capture).
  template <typename Play>
  SessionStepResult replayRound(Game& game, const RecordedRound& recorded, Play&& play);

  const Recording& recording_;
  ReplayStepKeys& keys_;
  ReplayWaits& waits_;
  ReplayPace pace_;
  std::function<void(const std::string&)> line_;
  long played_ = 0;  // rounds begun
  std::optional<ReplayDivergence> divergence_;
};

}  // namespace korva
