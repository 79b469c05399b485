// One round of a network game on one machine: the arena drawn here, the first step at the
// moment agreed with the host, then steps on the eased beat with this machine's keys at once
// and the others' as they arrive (played again from where a guess was wrong), until every
// machine's keys up to the round's last step are in. Only then is the round settled here.
#pragma once

#include <cstdint>
#include <optional>

#include "core/game.h"
#include "net/network_side.h"
#include "net/rollback.h"
#include "platform/chance.h"
#include "replay/recorder.h"
#include "replay/round_standing.h"

namespace korva {

// Every so many steps each machine tells the host its state's checksum.
inline constexpr long kCheckEvery = 32;

// This machine's part of a network session, for the whole session: its game and the generator
// its pilot draws from, its side of the network, the recorder told the rounds' keys as they are
// agreed (none: nothing is recorded), and the clock whose sleeps keep the network going, which
// waits for the network sleep on (the game's own may pass at once while it catches up).
struct SessionOnMachine {
  Game& game;
  SeededChance& chance;
  NetworkSide& side;
  Recorder* recorder;
  Clock& network;
};

struct NetworkRoundStats {
  Instant firstStep{};  // on this machine's clock
  Instant lastStep{};   // when this machine played the round's last step
  long steps = 0;
  long stalls = 0;  // times this machine had to wait at the edge of the window
  RoundPace pace;   // its window and input delay
  RollbackStats rollback;
  // Where the round stands, as a replay of this machine's recording reaches it, when the game
  // ended inside it.
  std::optional<StoppedRound> stopped;
};

// The round as it was agreed, told to the recorder as this machine comes to know it for sure:
// the keys and riders handed to the pilot, and a check after each keyed step.
class AgreedSteps {
 public:
  explicit AgreedSteps(Recorder* recorder) : recorder_(recorder) {}
  // Takes down every step now agreed, and tells the other machines the checks that fall due.
  void takeDown(const RollbackRound& rollback, NetworkSide& side, std::uint32_t round);
  long through() const { return through_; }

 private:
  Recorder* recorder_;
  long through_ = 0;  // steps taken down
};

// Round `number` (from 1) as this machine plays it on `rollback`, its stages told to
// `standing`.
class NetworkRound {
 public:
  NetworkRound(SessionOnMachine& machine, RollbackRound& rollback, std::uint32_t number,
               RoundStanding& standing);

  // From the round's start (its arena drawn here, its start told by the host, this machine
  // among its machines): plays the round and returns how it ended, the last step of a round
  // played out (settled, with its bonus counted up) or Escape on some machine. Its keys go to
  // the recorder as they are agreed; a round the game breaks off inside (a NetworkBrokeOff,
  // thrown on) or the program stops inside ends there in the recording, where a replay reaches
  // it: at its last agreed step or in its bonus count; stats() then says where.
  RoundEnding playFromStart();
  const NetworkRoundStats& stats() const { return stats_; }

 private:
  // The steps from the first to the last, on the beat.
  void stepThrough(Instant start);
  // The steps agreed through their ending: the round's end is settled here and checked with
  // the others, or Escape ends the game.
  RoundEnding settle();
  // The round the game ended inside, left where a replay of the recording reaches it exactly.
  void stop();

  SessionOnMachine& machine_;
  RollbackRound& rollback_;
  std::uint32_t number_;
  RoundStanding& standing_;
  AgreedSteps agreed_;
  NetworkRoundStats stats_;
};

}  // namespace korva
