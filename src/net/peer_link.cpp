// The keys between this machine and one other.
#include "net/peer_link.h"

#include <algorithm>

#include "net/wire_time.h"

namespace korva {
namespace {

// Keeps two marks for each machine on one connection: how far the other end has acknowledged its
// keys, and how far they have gone out. nextInputs builds from the acknowledged mark, so keys lost
// on the way go out again later, while the sent mark tells newsDue whether something is new. On
// the receiving side, acknowledgements raise the first mark and key blocks go into the round.
// startRound resets both marks.
std::size_t slot(int machine) {
  return static_cast<std::size_t>(machine - 1);
}

}  // namespace

PeerLink::PeerLink(Connection made, Instant now)
    : connection(made), connectedAt(now), lastHeard(now) {}

// The marks start at 0 and -1, yet both say that nothing is done: acked_ counts steps,
// keySentThrough_ names the last step sent. The sequence fields stay, so the numbers have to go on
// rising from one round to the next.
void PeerLink::startRound() {
  acked_.fill(0);
  keySentThrough_.fill(-1);
  lateness = {};
  inputsSentAt_.reset();
}

bool PeerLink::takeSequence(const Inputs& inputs) {
  // The signed difference keeps the order right when the counter wraps: after 4294967295, a 0
  // differs by 1 and is newer. A repeat differs by 0 and is not.
  const bool newer =
      !sequenceSeen_ || static_cast<std::int32_t>(inputs.sequence - lastSequence_) > 0;
  if (newer) {
    sequenceSeen_ = true;
    lastSequence_ = inputs.sequence;
  }
  return newer;
}

void PeerLink::takeAcks(const Inputs& inputs, MachineSet counted) {
  for (std::size_t i = 0; i < inputs.ackCount; ++i) {
    const InputAck& ack = inputs.acks[i];
    if (!counted.has(ack.machine)) continue;
    long& known = acked_[slot(ack.machine)];
    known = std::max(known, static_cast<long>(ack.knownThrough));
  }
}

std::optional<std::string> PeerLink::takeKeys(const Inputs& inputs, MachineSet accepted,
                                              RollbackRound& round) const {
  const MachineSet machines = round.machines();
  for (std::size_t i = 0; i < inputs.blockCount; ++i) {
    const InputBlock& block = inputs.blocks[i];
    if (!accepted.has(block.machine)) return "keys of another machine";
    if (!machines.has(block.machine)) continue;
    std::size_t next = 0;
    for (std::uint8_t offset = 0; offset < block.count; ++offset) {
      KeyCode key = kNoKey;
      // A block lists pressed keys alone, by rising offset: count 4 with keys at offsets 1 and 3
      // gives none, key, none, key. The empty steps go to addKey too, since it takes steps
      // strictly in turn.
      if (next < block.keyCount && block.keys[next].offset == offset) key = block.keys[next++].key;
      if (!round.addKey(block.machine, static_cast<long>(block.from) + offset, key)) {
        return "keys for steps far beyond the round's";
      }
    }
  }
  return std::nullopt;
}

bool PeerLink::hasUnsentKeys(const RollbackRound& round, MachineSet carried) const {
  for (int m = 1; m <= kMostMachines; ++m) {
    if (!carried.has(m)) continue;
    const long sent = keySentThrough_[slot(m)];
    const long known = round.knownThrough(m);
    const long from = std::max(sent + 1, known - kMostStepsInBlock);
    for (long step = from; step < known; ++step) {
      if (round.knownKey(m, step) != kNoKey) return true;
    }
  }
  return false;
}

bool PeerLink::hasUnsentSteps(const RollbackRound& round, MachineSet carried) const {
  for (int m = 1; m <= kMostMachines; ++m) {
    // Steps without a key count here too: the other end cannot confirm a step until it knows that
    // nothing was pressed.
    if (carried.has(m) && keySentThrough_[slot(m)] + 1 < round.knownThrough(m)) return true;
  }
  return false;
}

bool PeerLink::inputsDue(Instant now) const {
  return !inputsSentAt_ || now - *inputsSentAt_ >= kInputsInterval;
}

bool PeerLink::stepsDue(Instant now) const {
  return !inputsSentAt_ || now - *inputsSentAt_ >= kStepsInterval;
}

bool PeerLink::newsDue(const RollbackRound& round, MachineSet carried, Instant now) const {
  return hasUnsentKeys(round, carried) || inputsDue(now) ||
         (stepsDue(now) && hasUnsentSteps(round, carried));
}

Inputs PeerLink::nextInputs(const RollbackRound& round, std::uint32_t roundNumber,
                            std::uint32_t sequence, MachineSet acked, MachineSet carried,
                            Duration told, Instant now) {
  Inputs inputs;
  inputs.round = roundNumber;
  inputs.sequence = sequence;
  for (int m = 1; m <= kMostMachines; ++m) {
    if (!acked.has(m)) continue;
    inputs.acks[inputs.ackCount++] = {static_cast<std::uint8_t>(m),
                                      static_cast<std::uint32_t>(round.knownThrough(m))};
  }
  inputs.latenessUs = toWireMicroseconds(told);
  for (int m = 1; m <= kMostMachines; ++m) {
    if (!carried.has(m)) continue;
    const std::size_t at = slot(m);
    // Starts at the acknowledged mark, not the sent one. With 10 acknowledged and 14 known, the
    // block holds steps 10 to 13, and the next starts at 10 again if no acknowledgement came
    // between.
    const long from = acked_[at];
    const long known = round.knownThrough(m);
    if (known <= from) continue;
    InputBlock& block = inputs.blocks[inputs.blockCount++];
    block.machine = static_cast<std::uint8_t>(m);
    block.from = static_cast<std::uint32_t>(from);
    block.count = static_cast<std::uint8_t>(std::min<long>(known - from, kMostStepsInBlock));
    for (std::uint8_t offset = 0; offset < block.count; ++offset) {
      const KeyCode key = round.knownKey(m, from + offset);
      if (key != kNoKey) block.keys[block.keyCount++] = {offset, key};
    }
    keySentThrough_[at] = std::max(keySentThrough_[at], from + block.count - 1);
  }
  inputsSentAt_ = now;
  return inputs;
}

bool PeerLink::owesKeys(const RollbackRound& round, MachineSet carried) const {
  // Keys past the round's ending are of no use to anyone.
  const auto& ending = round.ending();
  for (int m = 1; m <= kMostMachines; ++m) {
    if (!carried.has(m)) continue;
    long needed = round.knownThrough(m);
    // The step becomes a count: a round that ended at step 57 needs 58 steps acknowledged, even if
    // later keys are known.
    if (ending) needed = std::min(needed, ending->step + 1);
    if (acked_[slot(m)] < needed) return true;
  }
  return false;
}

}  // namespace korva
