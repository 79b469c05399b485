// A joiner's side: the welcome, the clock sync, following the host, and the drops.
#include "net/joiner_side.h"

#include <algorithm>
#include <utility>

#include "net/join_code.h"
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

PeerLink* JoinerSide::hostLink() {
  for (auto& [connection, link] : links_) {
    if (link.toHost) return &link;
  }
  return nullptr;
}

const PeerLink* JoinerSide::hostLink() const {
  for (const auto& [connection, link] : links_) {
    if (link.toHost) return &link;
  }
  return nullptr;
}

std::string JoinerSide::holder() const {
  return byServer_ || setup_.ask != SessionAsk::ByCode ? "the server" : "the host";
}

void JoinerSide::connected(PeerLink& link) {
  // A host plays as machine 1; a session server, once it says it is one, as none.
  link.machine = kHostMachine;
  link.toHost = true;
  reachedHost_ = true;
  // The copies on the fast channel begin a moment later, so that a host of another protocol
  // hears the greeting on the channel every version takes it on first, and answers it.
  greet(link, true);
}

void JoinerSide::greet(PeerLink& link, bool sure) {
  Hello hello;
  hello.code = setup_.ask == SessionAsk::ByCode ? setup_.code : 0;
  hello.gameVersion = BoundedText<kLongestGameVersion>::of(setup_.gameVersion);
  hello.ask = setup_.ask;
  const EncodedMessage encoded = encodeMessage(hello);
  network_.send(link.connection, sure ? NetworkChannel::Control : NetworkChannel::Inputs,
                encoded.view());
  greetedAt_ = clock_.now();
}

void JoinerSide::greetAgain(Instant now) {
  PeerLink* host = hostLink();
  if (host == nullptr || answered_ || now - greetedAt_ < kGreetAgain) return;
  greet(*host, false);
}

void JoinerSide::disconnected(Connection connection) {
  const auto found = links_.find(connection);
  if (found == links_.end()) return;
  links_.erase(found);
  if (finishing_) return;
  if (local_ == 0) {
    breakOff(holder() + " at " + setup_.hostName + " did not let this machine in");
  }
  breakOff(holder() + " left the session");
}

void JoinerSide::malformed(PeerLink&, const std::string& what) {
  breakOff(holder() + " sent " + what);
}

void JoinerSide::welcomed(const Message& message) {
  answered_ = true;
  if (const auto* welcome = std::get_if<Welcome>(&message)) {
    // A machine of the host's own number, or of a server's, is one this machine cannot be.
    if (welcome->machine == kHostMachine && !welcome->server) {
      breakOff("the host welcomed this machine as the host itself");
    }
    local_ = welcome->machine;
    sessionCode_ = welcome->code;
    byServer_ = welcome->server;
    linkBase_ = std::string{welcome->linkBase.view()};
    if (byServer_) {
      if (PeerLink* host = hostLink()) host->machine = 0;
      if (setup_.sessionLink) setup_.sessionLink(linkBase_ + "/#" + joinCodeText(sessionCode_));
    }
    return;
  }
  if (const auto* refusal = std::get_if<Refusal>(&message)) {
    byServer_ = byServer_ || refusal->server;
    breakOff(holder() + " turned this machine away: " +
             refusalText(refusal->reason, {refusal->hostVersion, refusal->hostGameVersion.view()},
                         {kProtocolVersion, setup_.gameVersion}, refusal->limit));
  }
  breakOff(holder() + " sent something other than a welcome");
}

void JoinerSide::received(PeerLink& link, const Message& message) {
  if (local_ == 0) return welcomed(message);
  if (const auto* roster = std::get_if<Roster>(&message)) {
    if (log_.title()) breakOff(holder() + " sent a list of machines after the title");
    roster_ = roster->machines;
    rule_ = roster->rule;
    ++rosterChanges_;
    return;
  }
  if (const auto* title = std::get_if<TitleOver>(&message)) {
    if (log_.title()) breakOff(holder() + " ended the title twice");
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
  if (!log_.title()) breakOff(holder() + " sent a message of the session before its title ended");
  if (const auto* wait = std::get_if<WaitOver>(&message)) {
    log_.endWait(wait->wait);
    return;
  }
  if (const auto* start = std::get_if<Start>(&message)) {
    if (start->round != latestRound() + 1) breakOff(holder() + " started the rounds out of order");
    if (!start->machines.has(local_)) {
      breakOff(holder() + " started a round without this machine");
    }
    log_.startRound(*start);
    return;
  }
  if (const auto* inputs = std::get_if<Inputs>(&message)) return takeInputs(link, *inputs);
  if (const auto* drop = std::get_if<Drop>(&message)) return followDrop(*drop);
  if (const auto* desync = std::get_if<Desync>(&message)) breakOff(desyncText(*desync));
  breakOff(holder() + " sent a message only a joining machine may send");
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

void JoinerSide::ping(Instant now) {
  const PeerLink* host = hostLink();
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
      breakOff("cannot reach " + holder() + " at " + setup_.hostName);
    }
    return;
  }
  PeerLink& host = links_.begin()->second;
  if (local_ == 0 && now - host.connectedAt > kJoinLimit) {
    breakOff(holder() + " at " + setup_.hostName + " did not let this machine in");
  }
  if (!finishing_ && silentFor(host, kSilenceLimit)) {
    const std::string who = holder().substr(4);  // "host" or "server"
    breakOff("lost the " + who + ": nothing heard from it for 2 seconds");
  }
}

// ---- keys -----------------------------------------------------------------------------------

MachineSet JoinerSide::localInRound() const {
  MachineSet local;
  if (round_->machines().has(local_)) local.add(local_);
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
  // A title key a session server passed over (the session's starter alone yet) goes again once
  // the roster has changed: a second machine in, it may start the session.
  const bool told =
      waitKeySent_ && waitKeyFor_ == wait && (wait != 0 || waitKeyRosterChanges_ == rosterChanges_);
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

std::optional<Instant> JoinerSide::roundStart(std::uint32_t round) const {
  const ConfirmedLog::Round* found = log_.round(round);
  if (found == nullptr) return std::nullopt;
  return clockSync_.fromHost(instantOfWireTime(found->start.startAt));
}

void JoinerSide::submitCheck(const Check& check) {
  if (closed_) return;
  if (const PeerLink* host = hostLink()) send(host->connection, check);
}

std::optional<Instant> JoinerSide::titleStartsAt() const {
  if (rule_.kind != TitleRule::Kind::Countdown || rule_.startsAt == 0) return std::nullopt;
  return clockSync_.fromHost(instantOfWireTime(rule_.startsAt));
}

}  // namespace korva
