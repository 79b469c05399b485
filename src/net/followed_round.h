// A round as a machine that only follows the session plays it: on the keys every machine has
// confirmed, from the session's confirmed log, one step after another and never taken back.
// A watcher follows every round so; a machine that joins a session under way follows until it
// has a place; a session server plays each session's game so and compares the machines'
// checks with its own. Played from the same inputs with the same step, it comes to the same
// state as every machine that played the round.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "core/game.h"
#include "net/confirmed_log.h"
#include "net/network_round.h"
#include "platform/chance.h"
#include "platform/clock.h"
#include "replay/recorder.h"
#include "replay/round_standing.h"

namespace korva {

// A game that follows a session on its confirmed log.
struct Follower {
  Game& game;
  SeededChance& chance;
  const ConfirmedLog& log;
  // Told the rounds' keys as they are played (none: nothing is recorded).
  Recorder* recorder = nullptr;
  // What the follower waits on while the log has not yet what comes next: its sleeps are where
  // the log grows (a network machine's clock looks after the network while it sleeps).
  Clock& waits;
  // The earliest moment a round's step is shown, on `waits`; none: as soon as it is confirmed.
  std::function<std::optional<Instant>(const Start& start, long step)> showAt{};
  // Told the state's checks as they fall due: after every kCheckEvery steps (not after a step
  // Escape ended) and after the round's settlement, as every playing machine takes them.
  std::function<void(const Check&)> checks{};
};

// How long a follower that must wait for the log looks again.
inline constexpr Duration kFollowerLook = std::chrono::milliseconds{5};

// The opening every network round shares on a machine, whether it plays the round or follows
// it: the arena drawn, then the round's start awaited in the log.
class RoundOpening {
 public:
  // The round's stages are told to `standing`, begun from the state before the arena. `waits`
  // is where the log grows: the game's own clock on a network machine.
  RoundOpening(Game& game, RoundStanding& standing, Recorder* recorder, const ConfirmedLog& log,
               std::uint32_t number, Clock& waits);

  // Draws the arena, tells `ready` (where the host waits for this machine), then waits for the
  // round's start in the log, looking again every kFollowerLook on `waits`, and returns it. When
  // the game ends meanwhile (a throw through a sleep, thrown on), the round ends there in the
  // recording, where a replay reaches it: in its arena with the state it began from, or after it
  // with none of its steps played; stopped() then says where.
  Start open(const std::function<void()>& ready);
  const std::optional<StoppedRound>& stopped() const { return stopped_; }

 private:
  void stop();

  Game& game_;
  RoundStanding& standing_;
  Recorder* recorder_;
  const ConfirmedLog& log_;
  std::uint32_t number_;
  Clock& waits_;
  std::optional<StoppedRound> stopped_;
};

class FollowedRound {
 public:
  // Its stages are told to `standing`.
  FollowedRound(Follower& follower, std::uint32_t number, RoundStanding& standing);

  // From the round's start (its arena drawn here, its start in the log): plays each step as it
  // is confirmed, and no earlier than the follower's showAt says; then settles the round. Returns
  // how it ended. A round the game ends inside (a throw through a sleep) ends there in the
  // recording, at the last step played or in its bonus count; stats() says where.
  RoundEnding playFromStart();
  const NetworkRoundStats& stats() const { return stats_; }

 private:
  std::uint64_t checksumNow() const;
  // The next step, once the log has it and its moment has come; false while it waits.
  bool stepWhenDue();
  RoundEnding settle(const RoundEnding& ending);
  void stop();

  Follower& follower_;
  std::uint32_t number_;
  RoundStanding& standing_;
  NetworkRoundStats stats_;
  long played_ = 0;
  std::optional<RoundEnding> ending_;
  bool waiting_ = false;
};

}  // namespace korva
