// The host's side: admission, the roster, the waits' and rounds' starts, drops and checks.
#include "net/host_side.h"

#include <algorithm>
#include <utility>

#include "net/network_title.h"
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
// Once the machines playing the next round are all ready, a late machine told everything is
// waited for this long at most to be ready too: it is a little behind them (a page or a window
// holds each grey of the flash until the screen has shown it, which a headless host does not),
// and it is waited for only in the round it can take its place.
constexpr Duration kSeatWait = std::chrono::seconds{2};

// The address without its port: a flood comes from many ports of one address.
std::string hostOf(const std::string& address) {
  // The last colon is the one sought, so colons within the address itself stay part of it.
  const auto colon = address.rfind(':');
  return colon == std::string::npos ? address : address.substr(0, colon);
}

// Orders checks by round, then step, with a final check just after a plain one of the same step:
// step 10 gives 20, or 21 when final. The two kinds therefore never match each other.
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

HostSide::HostSide(Network& network, Clock& clock, NetworkSetup setup, SeatBook::TokenSource tokens)
    : NetworkSide(network, clock, std::move(setup)), seats_(std::move(tokens)) {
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
  // Followers first hear what is due (the last round's report among it), so that a late
  // machine about to be ready counts as coming when the round's start is decided: a host
  // playing alone decides it the moment it is ready itself.
  tellFollowers();
  startRoundWhenReady();
  sendDueInputs(clock_.now());
  tellFollowers();
  network_.flush();
}

std::string HostSide::titleStatus(const TitleStatus& status) const {
  return hostStatusText(status, roster_, watchers());
}

// ---- machines coming in ---------------------------------------------------------------------

void HostSide::connected(PeerLink&) {}

void HostSide::disconnected(Connection connection) {
  if (following_.count(connection) != 0) return dropFollowing(connection, "left");
  const auto found = links_.find(connection);
  if (found == links_.end()) return;
  const int machine = found->second.machine;
  forget(connection);
  if (machine != 0) dropMachine(machine, "left the session");
}

void HostSide::forget(Connection connection) {
  seats_.went(connection, clock_.now());
  links_.erase(connection);
  joiners_.erase(connection);
  following_.erase(connection);
}

// Ends a connection that holds no machine number and logs it sparingly. The first refusal from an
// address is told at once; others within the next second only raise its count, which
// tellTurnedAway reports. The address is read before the connection is closed and forgotten.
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

// Once a second has passed since an address was last told of, its entry is either erased, if
// nobody more was turned away, or summed up in one line and its second started afresh. Erasing
// quiet entries keeps the table from growing with every address ever seen.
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
  if (following_.count(link.connection) != 0) return dropFollowing(link.connection, "sent " + what);
  if (link.machine == 0) return turnAway(link.connection, "it sent " + what);
  dropMachine(link.machine, "sent " + what);
}

void HostSide::refuse(Connection connection, RefusalReason reason, const Hello& hello) {
  const Refusal answer{reason, kProtocolVersion,
                       BoundedText<kLongestGameVersion>::of(setup_.gameVersion), 0, setup_.server};
  send(connection, answer);
  turnAway(connection, refusalText(reason, {hello.version, hello.gameVersion.view()},
                                   {kProtocolVersion, setup_.gameVersion}));
}

void HostSide::admit(PeerLink& link, const Hello& hello) {
  const Connection connection = link.connection;
  if (hello.version != kProtocolVersion) {
    return refuse(connection, RefusalReason::WrongProtocol, hello);
  }
  if (hello.gameVersion.view() != setup_.gameVersion) {
    return refuse(connection, RefusalReason::WrongGameVersion, hello);
  }
  // A session server places such a machine itself and hands it on with the session's code.
  if (hello.ask != SessionAsk::ByCode) return refuse(connection, RefusalReason::NotAServer, hello);
  if (hello.code != setup_.code) return refuse(connection, RefusalReason::WrongCode, hello);
  // Watchers are any number, and never count among the machines.
  if (hello.joining == Joining::Watch) return admitFollowing(link, true, 0);
  int kept = 0;
  if (!hello.token.empty() && !comeBack(link, hello.token, kept)) {
    return refuse(connection, RefusalReason::UnknownToken, hello);
  }
  if (log_.title()) return admitFollowing(link, false, kept);
  if (roster_.count() == kMostMachines)
    return refuse(connection, RefusalReason::SessionFull, hello);
  admitPlayer(link, kept);
}

bool HostSide::comeBack(const PeerLink& link, const SeatToken& token, int& kept) {
  const SeatBook::Claim claim = seats_.claim(token, clock_.now());
  switch (claim.kind) {
    case SeatBook::Claim::Kind::Unknown:
      return false;
    case SeatBook::Claim::Kind::Held:
      // The machine is back on a new connection before the old one was found gone: the old
      // one goes now, and the number is kept for the new one.
      if (claim.machine != 0 && roster_.has(claim.machine) && linkOf(claim.machine) != nullptr) {
        dropMachine(claim.machine, "came back on a new connection");
      } else if (following_.count(claim.holder) != 0) {
        network_.disconnect(claim.holder);
        forget(claim.holder);
      }
      kept = claim.machine;
      break;
    case SeatBook::Claim::Kind::Kept:
      kept = claim.machine;
      break;
    case SeatBook::Claim::Kind::Lapsed:
      kept = 0;
      break;
  }
  if (kept != 0) {
    tell("machine " + std::to_string(kept) + " came back from " +
         network_.describe(link.connection));
  }
  return true;
}

Welcome HostSide::welcomeAs(int machine, std::uint32_t watchDelayMs, SeatToken token) const {
  return Welcome{static_cast<std::uint8_t>(machine),
                 false,
                 watchDelayMs,
                 token,
                 setup_.code,
                 setup_.server,
                 BoundedText<kLongestLinkBase>::of(setup_.linkBase)};
}

void HostSide::admitPlayer(PeerLink& link, int kept) {
  const Connection connection = link.connection;
  const std::string address = network_.describe(connection);
  int machine = firstPlayer();
  if (kept != 0 && !roster_.has(kept)) {
    machine = kept;
  } else {
    while (roster_.has(machine)) ++machine;
  }
  link.machine = machine;
  joiners_[connection] = Joiner{};
  roster_.add(machine);
  ++rosterChanges_;
  arrivals_.push_back(machine);
  followTitleRule();
  send(connection, welcomeAs(machine, 0, seats_.let(connection, machine)));
  tellRoster();
  tell("machine " + std::to_string(machine) + " joined from " + address);
}

void HostSide::admitFollowing(PeerLink& link, bool watcher, int kept) {
  const Connection connection = link.connection;
  const Duration delay = watcher ? setup_.watchDelay : Duration{};
  following_.emplace(connection,
                     Following{FollowerFeed(delay), watcher, 0, {}, false, ++followersCame_});
  const auto delayMs = std::chrono::duration_cast<std::chrono::milliseconds>(delay).count();
  Welcome welcome = welcomeAs(0, static_cast<std::uint32_t>(delayMs), SeatToken{});
  const std::string address = network_.describe(connection);
  if (watcher) {
    tell("a machine at " + address + " watches");
  } else {
    welcome.token = seats_.let(connection, 0, kept);
    MachineSet taken = playing_;
    const MachineSet keptNow = seats_.kept(clock_.now());
    for (int m = firstPlayer(); m <= kMostMachines; ++m) {
      if (keptNow.has(m) && m != kept) taken.add(m);
    }
    welcome.full = taken.count() == kMostMachines && (kept == 0 || playing_.has(kept));
    tell("a machine at " + address + " came to play after the title: it watches " +
         (welcome.full ? "until a place is free" : "until the next round"));
  }
  send(connection, welcome);
  if (!log_.title()) {
    send(connection, Roster{roster_, static_cast<std::uint16_t>(watchers()), rule_});
    if (watcher) tellRoster();
  }
}

void HostSide::received(PeerLink& link, const Message& message) {
  if (const auto following = following_.find(link.connection); following != following_.end()) {
    return fromFollowing(link, following->second, message);
  }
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

void HostSide::fromFollowing(PeerLink& link, Following& following, const Message& message) {
  // Copies of the greeting keep coming until the machine hears it is in.
  if (std::holds_alternative<Hello>(message)) return;
  if (const auto* ping = std::get_if<Ping>(&message)) {
    following.roundTrip = fromWireMicroseconds(ping->roundTripUs);
    send(link.connection, Pong{ping->sequence, ping->sentAt, wireTime(clock_.now())});
    return;
  }
  if (const auto* ready = std::get_if<Ready>(&message); ready != nullptr && !following.watcher) {
    if (ready->round > latestRound() + 1) return malformed(link, "a round still to come");
    following.readyFor = std::max(following.readyFor, ready->round);
    return;
  }
  malformed(link, "a message only a playing machine may send");
}

// ---- keys -----------------------------------------------------------------------------------

MachineSet HostSide::keysCarriedTo(const PeerLink& link) const {
  // A joiner already has its own keys, so it is sent those of the round's other machines.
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
  // Each joiner may supply keys for its own number only, not for another machine.
  return only(link.machine);
}

bool HostSide::takesKeysAtOnce(const PeerLink& link) const {
  return link.machine != 0 && round_->machines().has(link.machine);
}

// The host's own lateness is the starting maximum, so the result is zero or more: 10 ms here
// against 30 ms at the slowest joiner gives 20, and with no round it is zero.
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
  moments_.titleEnded = clock_.now();
  playing_ = roster_;
  sendToJoiners(title);
}

void HostSide::endWait(std::uint32_t wait) {
  if (log_.waitOver(wait)) return;
  log_.endWait(wait);
  moments_.reportsEnded[wait] = clock_.now();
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
  for (int m = firstPlayer(); m <= kMostMachines; ++m) {
    if (!playing_.has(m)) continue;
    const PeerLink* link = linkOf(m);
    if (link == nullptr || joiners_.at(link->connection).readyFor < next) return;
  }
  if (!seatLateMachines(next)) return;
  Duration slowest{};
  bool untold = false;
  LinkTrips trips;
  for (int m = firstPlayer(); m <= kMostMachines; ++m) {
    if (!playing_.has(m)) continue;
    const Joiner& joiner = joiners_.at(linkOf(m)->connection);
    slowest = std::max(slowest, joiner.roundTrip);
    untold = untold || joiner.roundTrip == Duration::zero();
    if (joiner.roundTrip != Duration::zero())
      trips[static_cast<std::size_t>(m - 1)] = joiner.roundTrip;
  }
  const auto leadTrips = std::chrono::duration_cast<Duration>(slowest * kStartLeadInRoundTrips);
  const Duration lead = untold
                            ? kMostStartLead
                            : std::clamp(leadTrips + kStartMargin, kLeastStartLead, kMostStartLead);
  const Start start{next, wireTime(clock_.now() + lead), playing_,
                    roundPaces(playing_, trips, local_)};
  log_.startRound(start);
  moments_.roundsStarted[next] = clock_.now();
  sendToJoiners(start);
}

bool HostSide::seatLateMachines(std::uint32_t next) {
  const Instant now = clock_.now();
  const MachineSet kept = seats_.kept(now);
  // The number a late machine would take with `taken` gone: the one kept for it if it came
  // back, else the lowest that is nobody's and kept for nobody; 0 when the session is full.
  const auto placeFor = [&](Connection connection, MachineSet taken) {
    const int own = seats_.keptFor(connection);
    if (own != 0 && !taken.has(own)) return own;
    for (int m = firstPlayer(); m <= kMostMachines; ++m) {
      if (!taken.has(m) && !kept.has(m)) return m;
    }
    return 0;
  };
  // The late machines ready for this round, in the order they came; and whether one with a
  // place to take, told everything, is drawing the arena and ready in a moment.
  std::vector<std::pair<std::uint64_t, Connection>> ready;
  bool coming = false;
  for (const auto& [connection, following] : following_) {
    if (following.watcher) continue;
    if (following.readyFor >= next) {
      ready.emplace_back(following.came, connection);
    } else if (following.feed.toldAll(log_) && placeFor(connection, playing_) != 0) {
      coming = true;
    }
  }
  if (coming) {
    if (!seatsWaitedSince_) seatsWaitedSince_ = now;
    if (now - *seatsWaitedSince_ < kSeatWait) return false;
  }
  seatsWaitedSince_.reset();
  std::sort(ready.begin(), ready.end());
  MachineSet taken = playing_;
  for (const auto& [came, connection] : ready) {
    const int machine = placeFor(connection, taken);
    if (machine == 0) {
      send(connection, Seat{0, next, true});
      continue;
    }
    taken.add(machine);
    const Following following = following_.at(connection);
    following_.erase(connection);
    PeerLink& link = links_.at(connection);
    link.machine = machine;
    joiners_[connection] = Joiner{following.readyFor, following.roundTrip, {}};
    seats_.seat(connection, machine);
    roster_.add(machine);
    playing_.add(machine);
    ++rosterChanges_;
    send(connection, Seat{static_cast<std::uint8_t>(machine), next, false});
    tell("machine " + std::to_string(machine) + " plays from round " + std::to_string(next) +
         ", from " + network_.describe(connection));
  }
  return true;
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

void HostSide::tellFollowers() {
  const Instant now = clock_.now();
  for (auto it = following_.begin(); it != following_.end();) {
    const Connection connection = it->first;
    Following& following = it->second;
    ++it;
    if (following.allTold) continue;
    following.feed.tellDue(log_, moments_, now, finishing_,
                           [&](const Message& message) { send(connection, message); });
    // At the session's end a follower is told it has everything, and shows it on its own.
    if (finishing_ && following.feed.toldAll(log_)) {
      send(connection, AllTold{});
      following.allTold = true;
    }
  }
}

bool HostSide::owesMore() const {
  if (owesKeys()) return true;
  for (const auto& [connection, following] : following_) {
    if (!following.allTold) return true;
  }
  return false;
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

// Whichever side's check comes first is stored until the other arrives, so this and submitCheck
// together cover both orders.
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
  for (const auto& [connection, following] : following_) send(connection, desync);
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

void HostSide::dropFollowing(Connection connection, const std::string& why) {
  const auto found = following_.find(connection);
  if (found == following_.end()) return;
  const bool watcher = found->second.watcher;
  const std::string address = network_.describe(connection);
  network_.disconnect(connection);
  forget(connection);
  if (finishing_) return;
  tell(std::string{watcher ? "the watcher" : "the machine waiting for a place"} + " at " + address +
       " " + why);
  if (watcher && !log_.title()) tellRoster();
}

void HostSide::watchSilence() {
  const Instant now = clock_.now();
  for (auto it = links_.begin(); it != links_.end();) {
    PeerLink& link = it->second;
    ++it;
    if (following_.count(link.connection) != 0) {
      // A follower that stops reading is let go without a wait for anyone.
      if (silentFor(link, kSilenceLimit)) {
        dropFollowing(link.connection, "was silent for 2 seconds");
      }
    } else if (link.machine == 0) {
      if (now - link.connectedAt > kGreetingLimit) {
        turnAway(link.connection, "it did not greet in time");
      }
    } else if (silentFor(link, kSilenceLimit)) {
      dropMachine(link.machine, "was silent for 2 seconds");
    }
  }
}

int HostSide::watchers() const {
  int count = 0;
  for (const auto& [connection, following] : following_) count += following.watcher ? 1 : 0;
  return count;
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

void HostSide::tellRoster() {
  const Roster roster{roster_, static_cast<std::uint16_t>(watchers()), rule_};
  sendToJoiners(roster);
  for (const auto& [connection, following] : following_) send(connection, roster);
  ++rosterChanges_;
}

// Encodes once for all receivers, and skips connections that have not been admitted.
void HostSide::sendToJoiners(const Message& message) {
  const EncodedMessage encoded = encodeMessage(message);
  for (const auto& [connection, link] : links_) {
    if (link.machine != 0) network_.send(connection, channelOf(message), encoded.view());
  }
}

}  // namespace korva
