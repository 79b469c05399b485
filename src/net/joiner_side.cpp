// A joiner's side: the welcome, the clock sync, following the host, and the drops.
#include "net/joiner_side.h"

#include <algorithm>
#include <utility>

#include "net/refusal_text.h"
#include "net/wire_time.h"

namespace korva {

JoinerSide::JoinerSide(Network& network, Clock& clock, NetworkSetup setup)
    : NetworkSide(network, clock, std::move(setup)) {}

void JoinerSide::service() {
  if (!takeEvents()) return;
  const Instant now = clock_.now();
  greetAgain(now);
  ping(now);
  watchSilence();
  if (closed_) return;
  sendDueInputs(now);
  network_.flush();
}

// ---- the host -------------------------------------------------------------------------------

void JoinerSide::connected(PeerLink& link) {
  link.machine = kHostMachine;
  reachedHost_ = true;
  // The copies on the fast channel begin a moment later, so that a host of another protocol
  // hears the greeting on the channel every version takes it on first, and answers it.
  greet(link, true);
}

void JoinerSide::greet(PeerLink& link, bool sure) {
  Hello hello;
  hello.code = setup_.code;
  hello.gameVersion = BoundedText<kLongestGameVersion>::of(setup_.gameVersion);
  const EncodedMessage encoded = encodeMessage(hello);
  network_.send(link.connection, sure ? NetworkChannel::Control : NetworkChannel::Inputs,
                encoded.view());
  greetedAt_ = clock_.now();
}

void JoinerSide::greetAgain(Instant now) {
  PeerLink* host = linkOf(kHostMachine);
  if (host == nullptr || answered_ || now - greetedAt_ < kGreetAgain) return;
  greet(*host, false);
}

void JoinerSide::disconnected(Connection connection) {
  const auto found = links_.find(connection);
  if (found == links_.end()) return;
  links_.erase(found);
  if (finishing_) return;
  if (local_ == 0) breakOff("the host at " + setup_.hostName + " did not let this machine in");
  breakOff("the host left the session");
}

void JoinerSide::malformed(PeerLink&, const std::string& what) {
  breakOff("the host sent " + what);
}

void JoinerSide::welcomed(const Message& message) {
  answered_ = true;
  if (const auto* welcome = std::get_if<Welcome>(&message)) {
    local_ = welcome->machine;
    return;
  }
  if (const auto* refusal = std::get_if<Refusal>(&message)) {
    breakOff("the host turned this machine away: " +
             refusalText(refusal->reason, {refusal->hostVersion, refusal->hostGameVersion.view()},
                         {kProtocolVersion, setup_.gameVersion}));
  }
  breakOff("the host sent something other than a welcome");
}

void JoinerSide::received(PeerLink& link, const Message& message) {
  if (local_ == 0) return welcomed(message);
  if (const auto* roster = std::get_if<Roster>(&message)) {
    if (log_.title()) breakOff("the host sent a list of machines after the title");
    roster_ = roster->machines;
    ++rosterChanges_;
    return;
  }
  if (const auto* title = std::get_if<TitleOver>(&message)) {
    if (log_.title()) breakOff("the host ended the title twice");
    if (!title->machines.has(local_)) breakOff("the session began without this machine");
    log_.endTitle(*title);
    roster_ = title->machines;
    playing_ = title->machines;
    ++rosterChanges_;
    return;
  }
  if (const auto* pong = std::get_if<Pong>(&message)) {
    const Instant sent = instantOfWireTime(pong->pingSentAt);
    const Instant now = clock_.now();
    // Only an answer to a ping of this machine's tells anything.
    if (sent >= startedAt_ && sent <= now) {
      clockSync_.answer(sent, now, instantOfWireTime(pong->hostTime));
    }
    return;
  }
  if (!log_.title()) breakOff("the host sent a message of the session before its title ended");
  if (const auto* wait = std::get_if<WaitOver>(&message)) {
    log_.endWait(wait->wait);
    return;
  }
  if (const auto* start = std::get_if<Start>(&message)) {
    if (start->round != latestRound() + 1) breakOff("the host started the rounds out of order");
    if (!start->machines.has(local_)) breakOff("the host started a round without this machine");
    log_.startRound(*start);
    return;
  }
  if (const auto* inputs = std::get_if<Inputs>(&message)) return takeInputs(link, *inputs);
  if (const auto* drop = std::get_if<Drop>(&message)) return followDrop(*drop);
  if (const auto* desync = std::get_if<Desync>(&message)) breakOff(desyncText(*desync));
  breakOff("the host sent a message only a joining machine may send");
}

void JoinerSide::followDrop(const Drop& drop) {
  if (drop.machine == local_) breakOff("the host dropped this machine from the session");
  if (drop.round > latestRound() + 1) breakOff("the host dropped a machine from a later round");
  if (roster_.has(drop.machine)) {
    roster_.remove(drop.machine);
    ++rosterChanges_;
    tell("machine " + std::to_string(drop.machine) +
         " left the session; its riders return to the computer pilot");
  }
  playing_.remove(drop.machine);
  if (round_ != nullptr && drop.round == roundNumber_ &&
      !round_->dropMachine(drop.machine, static_cast<long>(drop.fromStep))) {
    breakOff("the host dropped a machine from a step already agreed");
  }
}

void JoinerSide::ping(Instant now) {
  const PeerLink* host = linkOf(kHostMachine);
  if (host == nullptr || local_ == 0 || (pingSentAt_ && now - *pingSentAt_ < kPingInterval)) {
    return;
  }
  pingSentAt_ = now;
  // The host leads each round's start by the slow round trip, so the start reaches every
  // machine in time however the link's delay spreads; a few answers do not tell it yet.
  const auto slow = clockSync_.slowRoundTrip();
  const bool told = slow && clockSync_.settled();
  send(host->connection,
       Ping{++pingSequence_, wireTime(now), told ? toWireMicroseconds(*slow) : 0});
}

void JoinerSide::watchSilence() {
  const Instant now = clock_.now();
  if (links_.empty()) {
    if (!reachedHost_ && now - startedAt_ > kJoinLimit) {
      breakOff("cannot reach the host at " + setup_.hostName);
    }
    return;
  }
  PeerLink& host = links_.begin()->second;
  if (local_ == 0 && now - host.connectedAt > kJoinLimit) {
    breakOff("the host at " + setup_.hostName + " did not let this machine in");
  }
  if (!finishing_ && silentFor(host, kSilenceLimit)) {
    breakOff("lost the host: nothing heard from it for 2 seconds");
  }
}

// ---- keys -----------------------------------------------------------------------------------

MachineSet JoinerSide::localInRound() const {
  MachineSet local;
  if (round_->machines().has(local_)) local.add(local_);
  return local;
}

MachineSet JoinerSide::keysCarriedTo(const PeerLink& link) const {
  MachineSet carried = localInRound();
  carried.remove(link.machine);
  return carried;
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
  const PeerLink* host = linkOf(kHostMachine);
  return (host == nullptr ? Duration{} : host->lateness) - lateness_;
}

// ---- waits, rounds and checks ---------------------------------------------------------------

void JoinerSide::keyInWait(std::uint32_t wait) {
  if (closed_) return;
  if (local_ == 0 || waitOver(wait) || (waitKeySent_ && waitKeyFor_ == wait)) return;
  const PeerLink* host = linkOf(kHostMachine);
  if (host == nullptr) return;
  waitKeySent_ = true;
  waitKeyFor_ = wait;
  send(host->connection, WaitKey{wait});
  network_.flush();
}

void JoinerSide::readyForRound(std::uint32_t round) {
  if (const PeerLink* host = linkOf(kHostMachine)) {
    send(host->connection, Ready{round});
    network_.flush();
  }
}

std::optional<Instant> JoinerSide::roundStart(std::uint32_t round) const {
  const ConfirmedLog::Round* found = log_.round(round);
  if (found == nullptr) return std::nullopt;
  return clockSync_.fromHost(instantOfWireTime(found->start.startAt));
}

void JoinerSide::submitCheck(const Check& check) {
  if (closed_) return;
  if (const PeerLink* host = linkOf(kHostMachine)) send(host->connection, check);
}

}  // namespace korva
