// The link to one other machine of a network game: when it was last heard, and the keys of a
// round that go between the two: which went out, which the other end has acknowledged, and how
// far behind its pace the other end says its steps run.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "net/rollback.h"
#include "net/wire.h"
#include "platform/clock.h"
#include "platform/network.h"

namespace korva {

class PeerLink {
 public:
  // Keys and their acknowledgements go out at least this often during a round.
  static constexpr Duration kInputsInterval = std::chrono::milliseconds{40};
  // Steps newly known here go out as soon as this has passed since the last Inputs: about one a
  // step. Another machine may not play more than the rollback window past the steps it has from
  // this one, so every step's news that waits for a beat is time taken from that window, on
  // each of the two hops from a joiner through the host to another.
  static constexpr Duration kStepsInterval = std::chrono::milliseconds{8};

  PeerLink() = default;
  PeerLink(Connection made, Instant now);

  Connection connection{};
  int machine = 0;  // 0 until the host has let the machine in; on a joiner, the host's
  // On a joiner: the link to the host (or session server) that let it in.
  bool toHost = false;
  Instant connectedAt{};
  Instant lastHeard{};
  // How far behind its nominal pace the other end's steps run, as it last said.
  Duration lateness{};

  // A new round: nothing sent, nothing acknowledged.
  void startRound();
  // Whether `inputs` is newer than every Inputs heard before on this link; it is then the latest.
  bool takeSequence(const Inputs& inputs);
  // The other end's acknowledgements of the keys of `counted` machines.
  void takeAcks(const Inputs& inputs, MachineSet counted);
  // The keys `inputs` carries, into the round; only `accepted` machines may send theirs here.
  // What was wrong with them, if anything.
  std::optional<std::string> takeKeys(const Inputs& inputs, MachineSet accepted,
                                      RollbackRound& round) const;

  // Whether a key of a `carried` machine is known here that has not gone out on this link.
  bool hasUnsentKeys(const RollbackRound& round, MachineSet carried) const;
  // Whether steps of a `carried` machine are known here past those that went out on this link.
  bool hasUnsentSteps(const RollbackRound& round, MachineSet carried) const;
  // Whether the interval since the last Inputs has passed (or none went out yet this round).
  bool inputsDue(Instant now) const;
  // Whether kStepsInterval has passed since the last Inputs (or none went out yet this round).
  bool stepsDue(Instant now) const;
  // Whether Inputs should go out now: a key not sent yet, new steps once kStepsInterval has
  // passed, or the interval.
  bool newsDue(const RollbackRound& round, MachineSet carried, Instant now) const;
  // The next Inputs for this link: acknowledgements of the keys of `acked` machines, and every
  // key of `carried` machines the other end has not acknowledged.
  Inputs nextInputs(const RollbackRound& round, std::uint32_t roundNumber, std::uint32_t sequence,
                    MachineSet acked, MachineSet carried, Duration told, Instant now);
  // Whether the other end still lacks keys of `carried` machines up to the round's ending.
  bool owesKeys(const RollbackRound& round, MachineSet carried) const;

 private:
  // The latest keys each machine's keys are known through at the other end, this round.
  std::array<long, kMostMachines> acked_{};
  // The last step whose key went out to the other end, each machine, this round.
  std::array<long, kMostMachines> keySentThrough_{};
  std::optional<Instant> inputsSentAt_;
  std::uint32_t lastSequence_ = 0;
  bool sequenceSeen_ = false;
};

}  // namespace korva
