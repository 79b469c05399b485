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

// The clock of a replay in the window: after every sleep it looks for Escape on the player's
// keyboard, so that the replay ends within a step or a refresh wherever it is (the arena's tones,
// the bonus count, the flash), not only between a round's steps.
class ReplayClock final : public Clock {
 public:
  ReplayClock(Clock& clock, ReplayWaits& waits) : clock_(clock), waits_(waits) {}
  Instant now() override { return clock_.now(); }
  void sleepUntil(Instant deadline) override {
    clock_.sleepUntil(deadline);
    waits_.checkForEscape();
  }

 private:
  Clock& clock_;
  ReplayWaits& waits_;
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

// A round's keys from the recording, each keyed step checked against the check noted after it.
class ReplayStepKeys final : public StepKeys {
 public:
  ReplayStepKeys(const Game& game, ReplayWaits& waits);

  void startRound(long number, const RecordedRound& round);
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

  // Set once the replay has stopped agreeing with the recording; the session then ends.
  const std::optional<ReplayDivergence>& divergence() const { return divergence_; }

 private:
  void setWait(const WaitEnding& ending);
  SessionEnding diverge(long round, long step);
  // Ends the replay where the recording says the session ended (status 0), or with status 1
  // when the recording holds more than was played: every line of it is accounted for.
  SessionEnding endAsRecorded(long step);
  SessionStepResult replayRound(Game& game, const RecordedRound& recorded);

  const Recording& recording_;
  ReplayStepKeys& keys_;
  ReplayWaits& waits_;
  ReplayPace pace_;
  std::function<void(const std::string&)> line_;
  long played_ = 0;  // rounds begun
  std::optional<ReplayDivergence> divergence_;
};

}  // namespace korva
