// What a joiner and a watcher share: the greeting, the clock sync, following the host.
#include "net/guest_side.h"

#include <algorithm>
#include <utility>

#include "net/join_code.h"
#include "net/refusal_text.h"
#include "net/wire_time.h"

namespace korva {

GuestSide::GuestSide(Network& network, Clock& clock, NetworkSetup setup)
    : NetworkSide(network, clock, std::move(setup)) {}

void GuestSide::service() {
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

PeerLink* GuestSide::hostLink() {
  for (auto& [connection, link] : links_) {
    if (link.toHost) return &link;
  }
  return nullptr;
}

const PeerLink* GuestSide::hostLink() const {
  for (const auto& [connection, link] : links_) {
    if (link.toHost) return &link;
  }
  return nullptr;
}

std::string GuestSide::holder() const {
  return byServer_ || setup_.ask != SessionAsk::ByCode ? "the server" : "the host";
}

void GuestSide::connected(PeerLink& link) {
  // A host plays as machine 1; a session server, once it says it is one, as none.
  link.machine = kHostMachine;
  link.toHost = true;
  reachedHost_ = true;
  // The copies on the fast channel begin a moment later, so that a host of another protocol
  // hears the greeting on the channel every version takes it on first, and answers it.
  greet(link, true);
}

void GuestSide::greet(PeerLink& link, bool sure) {
  Hello hello;
  hello.code = setup_.ask == SessionAsk::ByCode ? setup_.code : 0;
  hello.gameVersion = BoundedText<kLongestGameVersion>::of(setup_.gameVersion);
  hello.ask = setup_.ask;
  hello.joining = joining();
  if (hello.joining == Joining::Play) hello.token = setup_.token;
  const EncodedMessage encoded = encodeMessage(hello);
  network_.send(link.connection, sure ? NetworkChannel::Control : NetworkChannel::Inputs,
                encoded.view());
  greetedAt_ = clock_.now();
}

void GuestSide::greetAgain(Instant now) {
  PeerLink* host = hostLink();
  if (host == nullptr || answered_ || now - greetedAt_ < kGreetAgain) return;
  greet(*host, false);
}

void GuestSide::disconnected(Connection connection) {
  const auto found = links_.find(connection);
  if (found == links_.end()) return;
  links_.erase(found);
  if (finishing_) return;
  if (!welcomed_) breakOff(holder() + " at " + setup_.hostName + " did not let this machine in");
  // What the host told before it left is still this machine's to show.
  if (allTold_) return;
  breakOff(holder() + " left the session");
}

void GuestSide::malformed(PeerLink&, const std::string& what) {
  breakOff(holder() + " sent " + what);
}

void GuestSide::answered(const Message& message) {
  answered_ = true;
  if (const auto* welcome = std::get_if<Welcome>(&message)) {
    // The host's own number is one this machine cannot be; a session server plays as none.
    if (welcome->machine == kHostMachine && !welcome->server) {
      breakOff("the host welcomed this machine as the host itself");
    }
    welcomed_ = true;
    local_ = welcome->machine;
    followBehind_ = std::chrono::milliseconds{welcome->watchDelayMs};
    sessionCode_ = welcome->code;
    byServer_ = welcome->server;
    linkBase_ = std::string{welcome->linkBase.view()};
    if (byServer_) {
      if (PeerLink* host = hostLink()) host->machine = 0;
      if (setup_.sessionLink) setup_.sessionLink(linkBase_ + "/#" + joinCodeText(sessionCode_));
    }
    takeWelcome(*welcome);
    return;
  }
  if (const auto* elsewhere = std::get_if<Elsewhere>(&message)) {
    throw NetworkSentElsewhere{std::string{elsewhere->linkBase.view()}, elsewhere->port,
                               elsewhere->code};
  }
  if (const auto* refusal = std::get_if<Refusal>(&message)) {
    byServer_ = byServer_ || refusal->server;
    // A token the host does not know is of no use again: the next try comes as a new machine.
    if (refusal->reason == RefusalReason::UnknownToken && setup_.tokenKept) {
      setup_.tokenKept(SeatToken{});
    }
    breakOff(holder() + " turned this machine away: " +
             refusalText(refusal->reason, {refusal->hostVersion, refusal->hostGameVersion.view()},
                         {kProtocolVersion, setup_.gameVersion}, refusal->limit));
  }
  breakOff(holder() + " sent something other than a welcome");
}

void GuestSide::received(PeerLink& link, const Message& message) {
  if (!answered_) return answered(message);
  if (const auto* roster = std::get_if<Roster>(&message)) {
    if (log_.title()) breakOff(holder() + " sent a list of machines after the title");
    roster_ = roster->machines;
    watching_ = roster->watching;
    rule_ = roster->rule;
    ++rosterChanges_;
    return;
  }
  if (const auto* title = std::get_if<TitleOver>(&message)) {
    if (log_.title()) breakOff(holder() + " ended the title twice");
    titleEnding(*title);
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
  if (!log_.title()) {
    breakOff(holder() + " sent a message of the session before its title ended");
  }
  if (const auto* wait = std::get_if<WaitOver>(&message)) {
    log_.endWait(wait->wait);
    return;
  }
  if (const auto* start = std::get_if<Start>(&message)) {
    if (start->round != latestRound() + 1) breakOff(holder() + " started the rounds out of order");
    roundStarting(*start);
    log_.startRound(*start);
    roster_ = start->machines;
    playing_ = start->machines;
    ++rosterChanges_;
    return;
  }
  if (const auto* confirmed = std::get_if<Confirmed>(&message)) return takeConfirmed(*confirmed);
  if (std::holds_alternative<AllTold>(message)) {
    allTold_ = true;
    return;
  }
  if (const auto* desync = std::get_if<Desync>(&message)) breakOff(desyncText(*desync));
  if (!receivedInRole(link, message)) {
    breakOff(holder() + " sent a message a machine of this kind does not take");
  }
}

void GuestSide::takeConfirmed(const Confirmed& confirmed) {
  const ConfirmedLog::Round* round = log_.round(confirmed.round);
  // The round followed is the latest, and its steps come in their order, each once.
  if (round == nullptr || confirmed.round != latestRound() ||
      static_cast<long>(confirmed.from) != round->through) {
    breakOff("the host sent confirmed steps out of their order");
  }
  const MachineSet machines = round->start.machines;
  for (std::size_t i = 0; i < confirmed.entryCount; ++i) {
    const ConfirmedEntry& entry = confirmed.entries[i];
    StepInputs inputs;
    inputs.leaving = entry.leaving;
    for (int m = 1; m <= kMostMachines; ++m) {
      const bool keyed = (entry.keyed >> (m - 1)) & 1;
      const bool plays = machines.has(m);
      if ((keyed || entry.leaving.has(m)) && !plays) {
        breakOff("the host sent the keys of a machine that does not play the round");
      }
      if (keyed)
        inputs.keys[static_cast<std::size_t>(m - 1)] = entry.keys[static_cast<std::size_t>(m - 1)];
    }
    const long step = static_cast<long>(confirmed.from) + entry.offset;
    log_.confirmThrough(confirmed.round, step);
    log_.confirm(confirmed.round, step, inputs);
  }
  log_.confirmThrough(confirmed.round, static_cast<long>(confirmed.from) + confirmed.count);
}

void GuestSide::ping(Instant now) {
  const PeerLink* host = hostLink();
  if (host == nullptr || !welcomed_ || (pingSentAt_ && now - *pingSentAt_ < kPingInterval)) {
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

void GuestSide::watchSilence() {
  const Instant now = clock_.now();
  if (links_.empty()) {
    if (!reachedHost_ && now - startedAt_ > kJoinLimit) {
      breakOff("cannot reach " + holder() + " at " + setup_.hostName);
    }
    return;
  }
  PeerLink& host = links_.begin()->second;
  if (!welcomed_ && now - host.connectedAt > kJoinLimit) {
    breakOff(holder() + " at " + setup_.hostName + " did not let this machine in");
  }
  if (!finishing_ && silentFor(host, kSilenceLimit)) {
    const std::string who = holder().substr(4);  // "host" or "server"
    breakOff("lost the " + who + ": nothing heard from it for 2 seconds");
  }
}

// ---- rounds ---------------------------------------------------------------------------------

std::optional<Instant> GuestSide::roundStart(std::uint32_t round) const {
  const ConfirmedLog::Round* found = log_.round(round);
  if (found == nullptr) return std::nullopt;
  return clockSync_.fromHost(instantOfWireTime(found->start.startAt));
}

std::optional<Instant> GuestSide::titleStartsAt() const {
  if (rule_.kind != TitleRule::Kind::Countdown || rule_.startsAt == 0) return std::nullopt;
  return clockSync_.fromHost(instantOfWireTime(rule_.startsAt));
}

std::optional<Instant> GuestSide::showFollowedAt(const Start& start, long step) const {
  return clockSync_.fromHost(instantOfWireTime(start.startAt)) + followBehind_ + kFollowMargin +
         step * kStepLength;
}

}  // namespace korva
