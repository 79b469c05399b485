// A joiner's side: its place, its keys and checks, and the drops.
#include "net/joiner_side.h"

#include <utility>

#include "net/network_title.h"

namespace korva {

JoinerSide::JoinerSide(Network& network, Clock& clock, NetworkSetup setup)
    : GuestSide(network, clock, std::move(setup)) {}

std::string JoinerSide::titleStatus(const TitleStatus&) const {
  if (byServer_ && local_ != 0) {
    return serverStatusText({linkBase_, sessionCode_, roster_, rule_, local_, titleStartsAt()},
                            clock_.now());
  }
  return joinerStatusText(local_, welcomed(), setup_.hostName, roster_, watching_);
}

// ---- its place ------------------------------------------------------------------------------

void JoinerSide::takeWelcome(const Welcome& welcome) {
  if (setup_.tokenKept) setup_.tokenKept(welcome.token);
  if (welcome.machine != 0) return;
  tell(welcome.full ? "the session is under way and full: this machine watches until a place "
                      "is free"
                    : "the session is under way: this machine watches it and plays from the "
                      "next round");
  toldFull_ = welcome.full;
}

void JoinerSide::titleEnding(const TitleOver& title) {
  if (local_ != 0 && !title.machines.has(local_)) {
    breakOff("the session began without this machine");
  }
}

void JoinerSide::roundStarting(const Start& start) {
  if (local_ != 0 && !start.machines.has(local_)) {
    breakOff(holder() + " started a round without this machine");
  }
}

void JoinerSide::takeSeat(const Seat& seat) {
  if (local_ != 0) breakOff(holder() + " gave this machine a place twice");
  if (seat.round != latestRound() + 1) breakOff(holder() + " gave a place in a round not next");
  // Only a session server, which plays as no machine, has machine 1's place to give.
  if (seat.machine == kHostMachine && !byServer_) breakOff("the host gave this machine its own place");
  if (seat.machine == 0) {
    if (seat.full && !toldFull_) tell("the session is full: this machine watches on");
    toldFull_ = seat.full;
    return;
  }
  local_ = seat.machine;
  tell("this machine plays as machine " + std::to_string(local_) + " from round " +
       std::to_string(seat.round));
}

bool JoinerSide::receivedInRole(PeerLink& link, const Message& message) {
  if (const auto* inputs = std::get_if<Inputs>(&message)) {
    takeInputs(link, *inputs);
    return true;
  }
  if (const auto* drop = std::get_if<Drop>(&message)) {
    followDrop(*drop);
    return true;
  }
  if (const auto* seat = std::get_if<Seat>(&message)) {
    takeSeat(*seat);
    return true;
  }
  return false;
}

void JoinerSide::followDrop(const Drop& drop) {
  if (drop.machine == local_) breakOff(holder() + " dropped this machine from the session");
  if (drop.round > latestRound() + 1) {
    breakOff(holder() + " dropped a machine from a later round");
  }
  if (roster_.has(drop.machine)) {
    roster_.remove(drop.machine);
    ++rosterChanges_;
    tell("machine " + std::to_string(drop.machine) +
         " left the session; its riders return to the computer pilot");
  }
  playing_.remove(drop.machine);
  if (round_ != nullptr && drop.round == roundNumber_ &&
      !round_->dropMachine(drop.machine, static_cast<long>(drop.fromStep))) {
    breakOff(holder() + " dropped a machine from a step already agreed");
  }
}

// ---- keys -----------------------------------------------------------------------------------

MachineSet JoinerSide::localInRound() const {
  MachineSet local;
  if (local_ != 0 && round_->machines().has(local_)) local.add(local_);
  return local;
}

MachineSet JoinerSide::keysCarriedTo(const PeerLink&) const {
  // Its one link is the host's, which is never this machine.
  return localInRound();
}

MachineSet JoinerSide::acksSentTo(const PeerLink&) const {
  // The host hears how far every machine's keys have come here.
  return round_->machines();
}

Duration JoinerSide::latenessTold(const PeerLink&) const {
  return lateness_;
}

MachineSet JoinerSide::acksCounted() const {
  // The host acknowledges only this machine's own keys.
  return localInRound();
}

MachineSet JoinerSide::keysAcceptedFrom(const PeerLink&) const {
  MachineSet others;
  // The host passes on the keys of all the others besides its own, so just this machine's number
  // is left out.
  for (int m = 1; m <= kMostMachines; ++m) {
    if (m != local_) others.add(m);
  }
  return others;
}

bool JoinerSide::takesKeysAtOnce(const PeerLink&) const {
  return true;
}

Duration JoinerSide::aheadOfSlowest() const {
  // The host tells each joiner the lateness of the slowest of the others.
  const PeerLink* host = hostLink();
  return (host == nullptr ? Duration{} : host->lateness) - lateness_;
}

// ---- waits, rounds and checks ---------------------------------------------------------------

void JoinerSide::keyInWait(std::uint32_t wait) {
  if (closed_) return;
  // A machine still waiting for its place has no say in the waits.
  // A title key a session server passed over (the session's starter alone yet) goes again once
  // the roster has changed: a second machine in, it may start the session.
  const bool told = waitKeySent_ && waitKeyFor_ == wait &&
                    (wait != 0 || waitKeyRosterChanges_ == rosterChanges_);
  if (local_ == 0 || waitOver(wait) || told) return;
  const PeerLink* host = hostLink();
  if (host == nullptr) return;
  waitKeySent_ = true;
  waitKeyFor_ = wait;
  waitKeyRosterChanges_ = rosterChanges_;
  send(host->connection, WaitKey{wait});
  network_.flush();
}

void JoinerSide::readyForRound(std::uint32_t round) {
  if (const PeerLink* host = hostLink()) {
    send(host->connection, Ready{round});
    network_.flush();
  }
}

void JoinerSide::submitCheck(const Check& check) {
  if (closed_) return;
  if (const PeerLink* host = hostLink()) send(host->connection, check);
}

}  // namespace korva
