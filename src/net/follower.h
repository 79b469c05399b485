// A network game followed on the keys every machine has confirmed: each step is played only
// once all of its keys are known, so the follower never guesses, never goes back, and no
// machine ever waits for it. A session server plays each of its sessions' games so, to compare
// every machine's checks with its own and to keep the session's recording.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <variant>

#include "core/game.h"
#include "net/rollback.h"
#include "net/wire.h"
#include "platform/chance.h"
#include "replay/recorder.h"
#include "session/session.h"

namespace korva {

// What a follower learns of the session, in the order the session agreed it: the title's end
// (and how long the title waited), each round's machines, each step's keys, each report's end,
// and the session's end wherever the follower stands.
struct FollowedTitle {
  TitleOver title;
  double seconds = 0;
};
struct FollowedRound {
  std::uint32_t round = 0;
  MachineSet machines;
};
struct FollowedStep {
  std::uint32_t round = 0;
  long step = 0;
  StepInputs inputs;
};
struct FollowedWait {
  std::uint32_t wait = 0;
  double seconds = 0;
};
struct FollowedEnd {
  std::string why;  // as the players were told it
};
using Followed =
    std::variant<FollowedTitle, FollowedRound, FollowedStep, FollowedWait, FollowedEnd>;

// Where the follower learns the session from.
class ConfirmedFeed {
 public:
  virtual ~ConfirmedFeed() = default;
  // The next thing the session agreed on, once there is one: it may wait.
  virtual Followed next() = 0;
};

// The follower's checks: every kCheckEvery steps and after each round's settlement, as each
// machine sends its own.
using CheckSink = std::function<void(const Check&)>;

// The session's steps on the followed keys, for the one session loop (and the one recorder,
// wrapped around them as around any steps). The game's keyboard must have a key waiting at
// every poll: the follower's waits end as the feed says, not at a key. Its clock must jump to
// each deadline: a wait lasts as long as the feed says it did, a round's steps follow at once.
class FollowerSteps final : public SessionSteps {
 public:
  // `recorder`, when given, is told each round's keys as they are played (the recording steps
  // wrapped around these keep the rest). `stoppedLines` is told the line of a round the session
  // ends inside, as a replay of the recording prints it (those played out are told by the
  // session's round lines).
  FollowerSteps(ConfirmedFeed& feed, SeededChance& chance, CheckSink checks,
                Recorder* recorder = nullptr,
                std::function<void(const std::string&)> stoppedLines = {});

  SessionStepResult showTitle(Game& game) override;
  SessionStepResult loadDigitGlyphs(Game& game) override;
  SessionStepResult playRound(Game& game) override;
  SessionStepResult flashArena(Game& game) override;
  SessionStepResult showRoundReport(Game& game) override;

  // Each round's keys, as the one round loop asks for them, noting which machine steers each
  // rider so that those a leaving machine steered go back to the pilot.
  class Keys;

 private:
  // Step `step` of the round under way. Throws (to the step it breaks off) at the session's end.
  FollowedStep takeStep(long step);
  // The next item that is no step: what came early first, then the feed's. Steps on the way
  // belong to rounds already over (a step past a round's end can be confirmed when every machine
  // played on before it knew of the end).
  Followed takeOther();
  void waitOut(Game& game, double seconds);

  ConfirmedFeed& feed_;
  SeededChance& chance_;
  CheckSink checks_;
  Recorder* recorder_;
  std::function<void(const std::string&)> stoppedLines_;
  std::uint32_t round_ = 0;  // the round under way or last played
  std::uint32_t lastRound_ = 0;
  std::deque<Followed> held_;  // what came before the last steps of its round
};

}  // namespace korva
