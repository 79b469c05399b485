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
#include "replay/recorder.h"

namespace korva {

// Every so many steps each machine tells the host its state's checksum.
inline constexpr long kCheckEvery = 32;

// Where a round the game ended inside stands, as a replay of this machine's recording reaches
// it: after so many steps, with the state's checksum and the scores then.
struct RoundStopped {
  long steps = 0;
  std::uint64_t checksum = 0;
  RiderTable<std::int32_t> score{};
};

struct NetworkRoundStats {
  Instant firstStep{};  // on this machine's clock
  long steps = 0;
  long stalls = 0;  // times this machine had to wait at the edge of the window
  RollbackStats rollback;
  std::optional<RoundStopped> stopped;  // when the game ended inside the round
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

// Plays round `round` (from 1) and returns how it ended: the last step of a round played out
// (settled, with its bonus counted up), or Escape on some machine. The round's keys go to
// `recorder` when given, as they are agreed; a round the game breaks off inside (a
// NetworkBrokeOff, thrown on) or the program stops inside ends there in the recording, where a
// replay reaches it: at its last agreed step, in its arena or in its bonus count; `stats` then
// says where that is.
RoundEnding playNetworkRound(Game& game, NetworkSide& side, RollbackRound& rollback,
                             std::uint32_t round, Recorder* recorder, NetworkRoundStats& stats);

}  // namespace korva
