// The host's side: admission, the roster, the waits' and rounds' starts, drops and checks.
#include "net/host_side.h"

#include <algorithm>
#include <utility>

#include "net/refusal_text.h"
#include "net/round_pace.h"
#include "net/wire_time.h"
#include "platform/chance.h"

namespace korva {
namespace {

// A round starts at least this long after the host says so, and longer on slow connections,
// so that every machine hears of it in time: the start goes one way in at most half the slowest
// machine's slow round trip, and when it is lost on the way its next try goes about a round
// trip later (ENet's smoothed round trip and a quarter): two and a half slow round trips let it
// be lost twice on the way. A machine that cannot tell its round trip yet (it has just joined)
// is given the longest lead.
constexpr Duration kLeastStartLead = std::chrono::milliseconds{80};
constexpr Duration kStartMargin = std::chrono::milliseconds{50};
constexpr Duration kMostStartLead = std::chrono::seconds{1};
constexpr double kStartLeadInRoundTrips = 2.5;
// Checks kept waiting for their match, so a machine cannot make the host keep more.
constexpr std::size_t kChecksKept = 64;
// A machine greets in its first datagram after the connection is made; one that has not by
// then only holds a place in the lobby.
constexpr Duration kGreetingLimit = std::chrono::seconds{1};
// No address gets more than one line a second in the host's log for the machines turned away
// from it; those not told are counted in the next.
constexpr Duration kTurnedAwayTold = std::chrono::seconds{1};

// The address without its port: a flood comes from many ports of one address.
std::string hostOf(const std::string& address) {
  const auto colon = address.rfind(':');
  return colon == std::string::npos ? address : address.substr(0, colon);
}

std::pair<std::uint32_t, std::uint32_t> checkKey(const Check& check) {
  return {check.round, check.steps * 2 + (check.final ? 1u : 0u)};
}
template <typename Map>
void keepLatest(Map& map) {
  while (map.size() > kChecksKept) map.erase(map.begin());
}

MachineSet only(int machine) {
  MachineSet set;
  set.add(machine);
  return set;
}

}  // namespace

HostSide::HostSide(Network& network, Clock& clock, NetworkSetup setup)
    : NetworkSide(network, clock, std::move(setup)) {
  sessionCode_ = setup_.code;
  linkBase_ = setup_.linkBase;
  byServer_ = setup_.server;
  rule_.kind = setup_.titleRule;
  // A host plays as machine 1; a session server as none.
  if (!setup_.server) {
    local_ = kHostMachine;
    roster_.add(kHostMachine);
  }
  ++rosterChanges_;
}

void HostSide::service() {
  if (!takeEvents()) return;
  logConfirmedSteps();
  watchSilence();
  tellTurnedAway();
  if (closed_) return;
  startByRule();
  endReportsByRule();
  startRoundWhenReady();
  sendDueInputs(clock_.now());
  network_.flush();
}

// ---- machines coming in ---------------------------------------------------------------------

void HostSide::connected(PeerLink&) {}

void HostSide::disconnected(Connection connection) {
  const auto found = links_.find(connection);
  if (found == links_.end()) return;
  const int machine = found->second.machine;
  forget(connection);
  if (machine != 0) dropMachine(machine, "left the session");
}

void HostSide::forget(Connection connection) {
  links_.erase(connection);
  joiners_.erase(connection);
}

void HostSide::turnAway(Connection connection, const std::string& why) {
  const std::string address = network_.describe(connection);
  network_.disconnect(connection);
  forget(connection);
  const Instant now = clock_.now();
  const auto [found, first] = turnedAway_.try_emplace(hostOf(address), TurnedAway{now, 0});
  TurnedAway& told = found->second;
  if (!first && now - told.lastTold < kTurnedAwayTold) {
    ++told.untold;
    return;
  }
  told.lastTold = now;
  tell("turned away a machine at " + address + ": " + why);
}

void HostSide::tellTurnedAway() {
  const Instant now = clock_.now();
  for (auto it = turnedAway_.begin(); it != turnedAway_.end();) {
    TurnedAway& told = it->second;
    if (now - told.lastTold < kTurnedAwayTold) {
      ++it;
    } else if (told.untold == 0) {
      it = turnedAway_.erase(it);
    } else {
      tell("turned away " + std::to_string(told.untold) + " more machine" +
           (told.untold == 1 ? "" : "s") + " at " + it->first + " in the last second");
      told = TurnedAway{now, 0};
      ++it;
    }
  }
}

void HostSide::malformed(PeerLink& link, const std::string& what) {
  if (link.machine == 0) return turnAway(link.connection, "it sent " + what);
  dropMachine(link.machine, "sent " + what);
}

void HostSide::admit(PeerLink& link, const Hello& hello) {
  std::optional<RefusalReason> refusal;
  if (hello.version != kProtocolVersion) {
    refusal = RefusalReason::WrongProtocol;
  } else if (hello.gameVersion.view() != setup_.gameVersion) {
    refusal = RefusalReason::WrongGameVersion;
  } else if (hello.ask != SessionAsk::ByCode) {
    // A session server places such a machine itself and hands it on with the session's code.
    refusal = RefusalReason::NotAServer;
  } else if (hello.code != setup_.code) {
    refusal = RefusalReason::WrongCode;
  } else if (log_.title()) {
    refusal = RefusalReason::SessionStarted;
  } else if (roster_.count() == kMostMachines) {
    refusal = RefusalReason::SessionFull;
  }
  const Connection connection = link.connection;
  if (refusal) {
    const Refusal answer{*refusal, kProtocolVersion,
                         BoundedText<kLongestGameVersion>::of(setup_.gameVersion), 0,
                         setup_.server};
    send(connection, answer);
    return turnAway(connection, refusalText(*refusal, {hello.version, hello.gameVersion.view()},
                                            {kProtocolVersion, setup_.gameVersion}));
  }
  const std::string address = network_.describe(connection);
  int machine = 1;
  while (roster_.has(machine)) ++machine;
  link.machine = machine;
  joiners_[connection] = Joiner{};
  roster_.add(machine);
  ++rosterChanges_;
  arrivals_.push_back(machine);
  followTitleRule();
  send(connection, Welcome{static_cast<std::uint8_t>(machine), setup_.code, setup_.server,
                           BoundedText<kLongestLinkBase>::of(setup_.linkBase)});
  tellRoster();
  tell("machine " + std::to_string(machine) + " joined from " + address);
}

void HostSide::tellRoster() {
  sendToJoiners(Roster{roster_, rule_});
}

void HostSide::followTitleRule() {
  std::erase_if(arrivals_, [&](int machine) { return !roster_.has(machine); });
  switch (rule_.kind) {
    case TitleRule::Kind::AnyKey:
      break;
    case TitleRule::Kind::StarterKey:
      rule_.starter = static_cast<std::uint8_t>(arrivals_.empty() ? 0 : arrivals_.front());
      break;
    case TitleRule::Kind::Countdown:
      if (roster_.count() < 2) {
        rule_.startsAt = 0;
      } else if (rule_.startsAt == 0) {
        rule_.startsAt = wireTime(clock_.now() + kQuickPlayCountdown);
      }
      break;
  }
}

std::optional<Instant> HostSide::titleStartsAt() const {
  if (rule_.kind != TitleRule::Kind::Countdown || rule_.startsAt == 0) return std::nullopt;
  return instantOfWireTime(rule_.startsAt);
}

void HostSide::startByRule() {
  if (log_.title() || rule_.kind != TitleRule::Kind::Countdown) return;
  const auto at = titleStartsAt();
  if (roster_.count() == kMostMachines || (at && clock_.now() >= *at)) endTitle();
}

void HostSide::endReportsByRule() {
  const Instant now = clock_.now();
  while (!reportsEndAt_.empty() && reportsEndAt_.begin()->second <= now) {
    const std::uint32_t wait = reportsEndAt_.begin()->first;
    reportsEndAt_.erase(reportsEndAt_.begin());
    endWait(wait);
  }
}

void HostSide::received(PeerLink& link, const Message& message) {
  if (link.machine == 0) {
    if (const auto* hello = std::get_if<Hello>(&message)) return admit(link, *hello);
    return malformed(link, "something other than a greeting first");
  }
  // Copies of the greeting keep coming until the machine hears it is in.
  if (std::holds_alternative<Hello>(message)) return;
  Joiner& joiner = joiners_.at(link.connection);
  if (const auto* wait = std::get_if<WaitKey>(&message)) {
    if (wait->wait == 0) {
      // On a session server's new session only its starter's key starts it, once another is in.
      const bool starts = rule_.kind == TitleRule::Kind::AnyKey ||
                          (rule_.kind == TitleRule::Kind::StarterKey &&
                           link.machine == rule_.starter && roster_.count() >= 2);
      if (!log_.title() && starts) endTitle();
      return;
    }
    if (wait->wait > latestRound()) return malformed(link, "a key for a report still to come");
    return endWait(wait->wait);
  }
  if (const auto* ready = std::get_if<Ready>(&message)) {
    if (ready->round > latestRound() + 1) return malformed(link, "a round still to come");
    joiner.readyFor = std::max(joiner.readyFor, ready->round);
    return;
  }
  if (const auto* inputs = std::get_if<Inputs>(&message)) return takeInputs(link, *inputs);
  if (const auto* check = std::get_if<Check>(&message)) return checkFromJoiner(link, *check);
  if (const auto* ping = std::get_if<Ping>(&message)) {
    joiner.roundTrip = fromWireMicroseconds(ping->roundTripUs);
    send(link.connection, Pong{ping->sequence, ping->sentAt, wireTime(clock_.now())});
    return;
  }
  malformed(link, "a message only the host may send");
}

// ---- keys -----------------------------------------------------------------------------------

MachineSet HostSide::keysCarriedTo(const PeerLink& link) const {
  MachineSet carried = round_->machines();
  carried.remove(link.machine);
  return carried;
}

MachineSet HostSide::acksSentTo(const PeerLink& link) const {
  // A joiner hears from the host only how far its own keys have come.
  return only(link.machine);
}

Duration HostSide::latenessTold(const PeerLink& link) const {
  // A joiner eases toward the slowest of the others, the host among them; a session server plays
  // no steps of its own, and a machine alone there eases toward nobody.
  const MachineSet machines = round_->machines();
  std::optional<Duration> lateness;
  if (!setup_.server) lateness = lateness_;
  for (const auto& [connection, other] : links_) {
    if (other.machine != 0 && other.machine != link.machine && machines.has(other.machine)) {
      lateness = std::max(lateness.value_or(other.lateness), other.lateness);
    }
  }
  return lateness.value_or(link.lateness);
}

MachineSet HostSide::acksCounted() const {
  return round_->machines();
}

MachineSet HostSide::keysAcceptedFrom(const PeerLink& link) const {
  return only(link.machine);
}

bool HostSide::takesKeysAtOnce(const PeerLink& link) const {
  return link.machine != 0 && round_->machines().has(link.machine);
}

Duration HostSide::aheadOfSlowest() const {
  Duration slowest = lateness_;
  for (const auto& [connection, link] : links_) {
    if (link.machine != 0 && round_ != nullptr && round_->machines().has(link.machine)) {
      slowest = std::max(slowest, link.lateness);
    }
  }
  return slowest - lateness_;
}

// ---- waits and rounds -----------------------------------------------------------------------

void HostSide::endTitle() {
  TitleOver title;
  title.seed = setup_.seed.value_or(timeOfDaySeed());
  title.machines = roster_;
  title.lastRound = setup_.lastRound;
  rule_.startsAt = 0;
  log_.endTitle(title);
  playing_ = roster_;
  sendToJoiners(title);
}

void HostSide::endWait(std::uint32_t wait) {
  if (log_.waitOver(wait)) return;
  log_.endWait(wait);
  sendToJoiners(WaitOver{wait});
}

void HostSide::keyInWait(std::uint32_t wait) {
  if (closed_) return;
  if (wait == 0) {
    if (!log_.title()) endTitle();
  } else {
    endWait(wait);
  }
  network_.flush();
}

void HostSide::startRoundWhenReady() {
  const std::uint32_t next = latestRound() + 1;
  // A session server is ready once its own game has played the round before out: a round's keys
  // are let go when the next one starts.
  if (!log_.title() || readyFor_ < next || playing_.count() == 0) return;
  Duration slowest{};
  bool untold = false;
  LinkTrips trips;
  for (int m = 1; m <= kMostMachines; ++m) {
    if (!playing_.has(m) || m == local_) continue;
    const PeerLink* link = linkOf(m);
    if (link == nullptr) return;
    const Joiner& joiner = joiners_.at(link->connection);
    if (joiner.readyFor < next) return;
    slowest = std::max(slowest, joiner.roundTrip);
    untold = untold || joiner.roundTrip == Duration::zero();
    if (joiner.roundTrip != Duration::zero())
      trips[static_cast<std::size_t>(m - 1)] = joiner.roundTrip;
  }
  const auto leadTrips = std::chrono::duration_cast<Duration>(slowest * kStartLeadInRoundTrips);
  const Duration lead = untold
                            ? kMostStartLead
                            : std::clamp(leadTrips + kStartMargin, kLeastStartLead, kMostStartLead);
  const Start start{next, wireTime(clock_.now() + lead), playing_, roundPaces(playing_, trips, local_)};
  log_.startRound(start);
  sendToJoiners(start);
}

void HostSide::logConfirmedSteps() {
  if (round_ == nullptr) return;
  const ConfirmedLog::Round* logged = log_.round(roundNumber_);
  if (logged == nullptr) return;
  const long confirmed = round_->confirmed();
  for (long step = logged->through; step < confirmed; ++step) {
    log_.confirm(roundNumber_, step, round_->inputsOf(step));
  }
}

std::optional<Instant> HostSide::roundStart(std::uint32_t round) const {
  const ConfirmedLog::Round* found = log_.round(round);
  if (found == nullptr) return std::nullopt;
  return instantOfWireTime(found->start.startAt);
}

// ---- checks ---------------------------------------------------------------------------------

void HostSide::submitCheck(const Check& check) {
  if (closed_) return;
  // The server's own game has played the round out: its report ends by itself in a while.
  if (setup_.server && check.final && !waitOver(check.round)) {
    reportsEndAt_.try_emplace(check.round, clock_.now() + kServerReportLimit);
  }
  ownChecks_[checkKey(check)] = check;
  keepLatest(ownChecks_);
  for (auto& [connection, joiner] : joiners_) {
    const auto waiting = joiner.checks.find(checkKey(check));
    if (waiting == joiner.checks.end()) continue;
    const Check theirs = waiting->second;
    joiner.checks.erase(waiting);
    compare(links_.at(connection).machine, theirs, check);
  }
}

void HostSide::checkFromJoiner(PeerLink& link, const Check& check) {
  if (check.round > latestRound()) return malformed(link, "a check of a round still to come");
  const auto ours = ownChecks_.find(checkKey(check));
  if (ours != ownChecks_.end()) return compare(link.machine, check, ours->second);
  Joiner& joiner = joiners_.at(link.connection);
  joiner.checks[checkKey(check)] = check;
  keepLatest(joiner.checks);
}

void HostSide::compare(int machine, const Check& theirs, const Check& ours) {
  if (theirs.checksum == ours.checksum) return;
  const Desync desync{ours.round, ours.steps, ours.final, static_cast<std::uint8_t>(machine)};
  sendToJoiners(desync);
  network_.flush();
  breakOff(desyncText(desync));
}

// ---- machines going -------------------------------------------------------------------------

void HostSide::dropMachine(int machine, const std::string& why) {
  const std::uint32_t latest = latestRound();
  // The keys the host has of it end the round for it; if its round has not begun here, it
  // leaves at that round's first step.
  const bool inRound = round_ != nullptr && roundNumber_ == latest && latest != 0;
  const std::uint32_t round = latest == 0 ? 1 : latest;
  const long step = inRound ? round_->knownThrough(machine) : 0;
  const Drop drop{static_cast<std::uint8_t>(machine), round, static_cast<std::uint32_t>(step)};
  if (PeerLink* link = linkOf(machine)) {
    const Connection connection = link->connection;
    send(connection, drop);
    network_.disconnect(connection);
    forget(connection);
  }
  roster_.remove(machine);
  ++rosterChanges_;
  if (finishing_) return;
  if (!log_.title()) {
    followTitleRule();
    tellRoster();
    tell("machine " + std::to_string(machine) + " " + why);
    return;
  }
  playing_.remove(machine);
  if (inRound) round_->dropMachine(machine, step);
  sendToJoiners(drop);
  tell("machine " + std::to_string(machine) + " " + why +
       "; its riders return to the computer pilot");
}

void HostSide::watchSilence() {
  const Instant now = clock_.now();
  for (auto it = links_.begin(); it != links_.end();) {
    PeerLink& link = it->second;
    ++it;
    if (link.machine == 0) {
      if (now - link.connectedAt > kGreetingLimit) {
        turnAway(link.connection, "it did not greet in time");
      }
    } else if (silentFor(link, kSilenceLimit)) {
      dropMachine(link.machine, "was silent for 2 seconds");
    }
  }
}

void HostSide::sendToJoiners(const Message& message) {
  const EncodedMessage encoded = encodeMessage(message);
  for (const auto& [connection, link] : links_) {
    if (link.machine != 0) network_.send(connection, channelOf(message), encoded.view());
  }
}

}  // namespace korva
