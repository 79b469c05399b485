// The session's messages as the host and a joiner handle them.
#include "net/network_session.h"

#include <algorithm>
#include <utility>

#include "platform/chance.h"

namespace korva {
namespace {

// A round starts at least this long after the host says so, and longer on slow connections,
// so that every machine hears of it in time.
constexpr Duration kLeastStartLead = std::chrono::milliseconds{80};
// The margin is added to the longest round trip the joiners have reported, and startRoundWhenReady
// clamps the sum. A slowest trip of 10 ms gives 60 ms, raised to the 80 ms floor; 200 ms gives 250
// ms; 2 s is cut to the 1 s ceiling.
constexpr Duration kStartMargin = std::chrono::milliseconds{50};
constexpr Duration kMostStartLead = std::chrono::seconds{1};
// Checks kept waiting for their match, so a machine cannot make the host keep more.
constexpr std::size_t kChecksKept = 64;
// Events taken in one turn, so a flood cannot keep the game from its steps.
constexpr int kEventsATurn = 256;

std::int64_t nanoseconds(Instant instant) {
  return instant.time_since_epoch().count();
}
Instant instantOf(std::int64_t nanoseconds) {
  return Instant{Duration{nanoseconds}};
}
// The clamp is done on the wide count, before the cast to 32 bits, so a very long duration goes
// out as the limit instead of wrapping round to a wrong sign.
std::int32_t microseconds(Duration duration) {
  const auto us = std::chrono::duration_cast<std::chrono::microseconds>(duration).count();
  return static_cast<std::int32_t>(std::clamp<long long>(us, -kMostLatenessUs, kMostLatenessUs));
}
Duration fromMicroseconds(std::int32_t us) {
  return std::chrono::microseconds{us};
}

// The pair sorts by round and then by step, with a round's final check just after the plain check
// of the same step: step 32 gives 64, and the final check at step 32 gives 65. keepLatest leans on
// this order.
std::pair<std::uint32_t, std::uint32_t> checkKey(const Check& check) {
  return {check.round, check.steps * 2 + (check.final ? 1u : 0u)};
}
// The map must be ordered, for what goes first is the smallest key, the earliest point in the
// game. A check older than all those kept is therefore dropped again as soon as it is put into a
// full map.
template <typename Map>
void keepLatest(Map& map) {
  while (map.size() > kChecksKept) map.erase(map.begin());
}

std::string refusalText(const Refusal& refusal) {
  switch (refusal.reason) {
    case RefusalReason::WrongProtocol:
      return "it speaks network protocol version " + std::to_string(refusal.hostVersion) +
             " and this game version " + std::to_string(kProtocolVersion);
    case RefusalReason::WrongGameVersion:
      return "it runs another version of the game";
    case RefusalReason::WrongCode:
      return "the session code is wrong";
    case RefusalReason::SessionFull:
      return "the session already has four machines";
    case RefusalReason::SessionStarted:
      return "the session has already begun";
  }
  return "it gave no reason";
}

std::string desyncText(const Desync& desync) {
  const std::string where = desync.final ? "at the end of round " + std::to_string(desync.round)
                                         : "after step " + std::to_string(desync.steps) +
                                               " of round " + std::to_string(desync.round);
  return "the machines' games parted " + where + ": machine " + std::to_string(desync.machine) +
         " no longer agrees with the host";
}

}  // namespace

// The host has its machine number from the start. A joiner's local_ stays 0 until the host's
// Welcome, and much of the code below reads that 0 as "not let in yet".
NetworkSession::NetworkSession(Network& network, Clock& clock, SessionSetup setup)
    : network_(network), clock_(clock), setup_(std::move(setup)) {
  startedAt_ = clock_.now();
  if (hosting()) {
    local_ = kHostMachine;
    roster_.add(kHostMachine);
    ++rosterChanges_;
  }
}

void NetworkSession::tell(const std::string& line) const {
  if (setup_.note) setup_.note(line);
}

// This does not return: it closes the session and then throws SessionOver. Callers rely on that
// and go on without a return of their own. The links are gone by the time the exception is caught.
void NetworkSession::over(int status, const std::string& message) {
  leave();
  throw SessionOver{status, message};
}

void NetworkSession::service() {
  if (closed_) return;
  NetworkEvent event;
  for (int i = 0; i < kEventsATurn && network_.poll(event); ++i) {
    handle(event);
    if (closed_) return;
  }
  const Instant now = clock_.now();
  const Link* host = hosting() ? nullptr : linkOf(kHostMachine);
  // A joiner waits for its number before the first ping, because the host turns away a machine
  // whose first message is anything but a Hello. The round trip sent along is 0 until clockSync_
  // has one to give.
  if (host != nullptr && local_ != 0 && (!pingSentAt_ || now - *pingSentAt_ >= kPingInterval)) {
    pingSentAt_ = now;
    const auto best = clockSync_.roundTrip();
    send(host->connection, Ping{++pingSequence_, nanoseconds(now), best ? microseconds(*best) : 0});
  }
  // Silence is judged after the events are taken, so that a message already waiting in the queue
  // renews lastHeard before its sender can be dropped.
  watchSilence();
  if (closed_) return;
  if (hosting()) startRoundWhenReady();
  if (round_ != nullptr) {
    for (auto& [connection, link] : links_) {
      if (link.machine == 0 || !round_->machines().has(link.machine)) continue;
      // Keys not yet sent go out in this turn. Without any, a packet still goes at each interval,
      // since it also carries the acknowledgements, the lateness and whatever keys the other end
      // has not acknowledged, which is how lost packets are made good.
      if (hasUnsentKeys(link) || !link.inputsSentAt ||
          now - *link.inputsSentAt >= kInputsInterval) {
        sendInputs(link, false);
      }
    }
  }
  network_.flush();
}

// ---- events ---------------------------------------------------------------------------------

void NetworkSession::handle(const NetworkEvent& event) {
  const Instant now = clock_.now();
  switch (event.kind) {
    case NetworkEvent::Kind::Connected: {
      // A fresh Link replaces anything an earlier use of the same connection value left behind. On
      // the host it has no machine number until handleHello accepts the greeting; on a joiner it
      // stands for the host at once.
      Link& link = links_[event.connection];
      link = Link{};
      link.connection = event.connection;
      link.connectedAt = now;
      link.lastHeard = now;
      if (!hosting()) {
        link.machine = kHostMachine;
        reachedHost_ = true;
        Hello hello;
        hello.code = setup_.code;
        hello.gameVersion = BoundedText<kLongestGameVersion>::of(setup_.gameVersion);
        send(event.connection, hello);
      }
      return;
    }
    case NetworkEvent::Kind::Disconnected: {
      const auto found = links_.find(event.connection);
      if (found == links_.end()) return;
      if (!hosting()) {
        links_.erase(found);
        // Once this machine is finishing, the host's going away is expected and not an error.
        if (finishing_) return;
        if (local_ == 0) over(1, "the host at " + setup_.hostName + " did not let this machine in");
        over(1, "the host left the session");
      }
      const int machine = found->second.machine;
      // The number is copied out first and the link erased before dropMachine runs, which then
      // finds no link and so does not send to or disconnect a connection that is already gone.
      links_.erase(found);
      if (machine != 0) dropMachine(machine, "left the session");
      return;
    }
    case NetworkEvent::Kind::Received:
      break;
  }
  const auto found = links_.find(event.connection);
  // A connection turned away earlier in the same turn may still have messages in the queue; with
  // its link erased, they are passed over.
  if (found == links_.end()) return;
  Link& link = found->second;
  const std::optional<Message> message =
      event.oversized ? std::nullopt : decodeMessage(event.message());
  if (!message) return malformed(link, "a message this game cannot read");
  if (channelOf(*message) != event.channel)
    return malformed(link, "a message on the wrong channel");
  // Only a message that could be decoded and came on its proper channel counts as a sign of life
  // for watchSilence.
  link.lastHeard = now;
  if (hosting()) {
    handleAsHost(link, *message);
  } else {
    handleAsJoiner(*message);
  }
}

// On a joiner this ends the session by throwing. On the host it removes the link, so the reference
// passed in is dead afterwards and the caller must return without touching it. That is also why
// the number and connection are copied first.
void NetworkSession::malformed(Link& link, const std::string& what) {
  if (!hosting()) over(1, "the host sent " + what);
  const int machine = link.machine;
  const Connection connection = link.connection;
  if (machine == 0) {
    tell("turned away a machine at " + network_.describe(connection) + ": it sent " + what);
    network_.disconnect(connection);
    links_.erase(connection);
    return;
  }
  dropMachine(machine, "sent " + what);
}

void NetworkSession::handleAsHost(Link& link, const Message& message) {
  if (link.machine == 0) {
    if (const auto* hello = std::get_if<Hello>(&message)) return handleHello(link, *hello);
    return malformed(link, "something other than a greeting first");
  }
  if (const auto* wait = std::get_if<WaitKey>(&message)) {
    // Wait 0 is the title; a higher number is the report of that round. One joiner's key ends the
    // wait for all machines, and a key for a wait already over changes nothing.
    if (wait->wait == 0) {
      if (!titleOver_) endTitle();
      return;
    }
    if (wait->wait > latestRound()) return malformed(link, "a key for a report still to come");
    return endWait(wait->wait);
  }
  if (const auto* ready = std::get_if<Ready>(&message)) {
    // Only the round after the latest started one can be announced: with round 2 started, Ready
    // for 3 is taken and 4 is malformed. Taking the larger value keeps a late, older Ready from
    // undoing a newer one.
    if (ready->round > latestRound() + 1) return malformed(link, "a round still to come");
    link.readyFor = std::max(link.readyFor, ready->round);
    return;
  }
  if (const auto* inputs = std::get_if<Inputs>(&message)) return handleInputs(link, *inputs);
  if (const auto* check = std::get_if<Check>(&message)) return handleCheckFromJoiner(link, *check);
  if (const auto* ping = std::get_if<Ping>(&message)) {
    // The joiner measures the round trip and reports it here, where the slowest one sets the lead
    // of the next start. The Pong hands back the joiner's own send time, so the joiner need not
    // remember its pings.
    link.roundTrip = fromMicroseconds(ping->roundTripUs);
    send(link.connection, Pong{ping->sequence, ping->sentAt, nanoseconds(clock_.now())});
    return;
  }
  malformed(link, "a message only the host may send");
}

void NetworkSession::handleHello(Link& link, const Hello& hello) {
  // The first reason that applies is the one told. The protocol version is compared before
  // anything else in the greeting, and the answer carries the host's version for the joiner's
  // message.
  std::optional<RefusalReason> refusal;
  if (hello.version != kProtocolVersion) {
    refusal = RefusalReason::WrongProtocol;
  } else if (hello.gameVersion.view() != setup_.gameVersion) {
    refusal = RefusalReason::WrongGameVersion;
  } else if (hello.code != setup_.code) {
    refusal = RefusalReason::WrongCode;
  } else if (titleOver_) {
    refusal = RefusalReason::SessionStarted;
  } else if (roster_.count() == kMostMachines) {
    refusal = RefusalReason::SessionFull;
  }
  const Connection connection = link.connection;
  const std::string address = network_.describe(connection);
  if (refusal) {
    const Refusal answer{*refusal, kProtocolVersion};
    send(connection, answer);
    network_.disconnect(connection);
    links_.erase(connection);
    tell("turned away a machine at " + address + ": " + refusalText(answer));
    return;
  }
  // The newcomer gets the lowest free number after the host's, so a number given up during the
  // title is used again. The check for a full session above ensures that one is free.
  int machine = kHostMachine + 1;
  while (roster_.has(machine)) ++machine;
  link.machine = machine;
  roster_.add(machine);
  ++rosterChanges_;
  // Welcome has to go out before the roster, which reaches the newcomer too now that its link has
  // a number: a joiner still without one ends the session on anything but a Welcome or a Refusal.
  send(connection, Welcome{static_cast<std::uint8_t>(machine)});
  sendToJoiners(Roster{roster_});
  tell("machine " + std::to_string(machine) + " joined from " + address);
}

void NetworkSession::handleAsJoiner(const Message& message) {
  if (local_ == 0) {
    if (const auto* welcome = std::get_if<Welcome>(&message)) {
      local_ = welcome->machine;
      return;
    }
    if (const auto* refusal = std::get_if<Refusal>(&message)) {
      over(1, "the host turned this machine away: " + refusalText(*refusal));
    }
    over(1, "the host sent something other than a welcome");
  }
  if (const auto* roster = std::get_if<Roster>(&message)) {
    if (titleOver_) over(1, "the host sent a list of machines after the title");
    roster_ = roster->machines;
    ++rosterChanges_;
    return;
  }
  if (const auto* title = std::get_if<TitleOver>(&message)) {
    if (titleOver_) over(1, "the host ended the title twice");
    if (!title->machines.has(local_)) over(1, "the session began without this machine");
    titleOver_ = *title;
    roster_ = title->machines;
    sessionMachines_ = title->machines;
    ++rosterChanges_;
    waitsOverThrough_ = std::max<std::int64_t>(waitsOverThrough_, 0);
    return;
  }
  if (const auto* pong = std::get_if<Pong>(&message)) {
    const Instant sent = instantOf(pong->pingSentAt);
    const Instant now = clock_.now();
    // Only an answer to a ping of this machine's tells anything.
    if (sent >= startedAt_ && sent <= now) clockSync_.answer(sent, now, instantOf(pong->hostTime));
    return;
  }
  // Rosters, the title's end and pongs are dealt with above because they may come during the
  // title; pongs then let the clocks be compared before the first round. What follows needs a
  // session that has begun.
  if (!titleOver_) over(1, "the host sent a message of the session before its title ended");
  if (const auto* wait = std::get_if<WaitOver>(&message)) {
    waitsOverThrough_ = std::max<std::int64_t>(waitsOverThrough_, wait->wait);
    return;
  }
  if (const auto* start = std::get_if<Start>(&message)) {
    // Starts must come without a gap: after round 2 only round 3 is accepted, so neither a repeat
    // nor a skipped round can get into starts_.
    if (start->round != latestRound() + 1) over(1, "the host started the rounds out of order");
    if (!start->machines.has(local_)) over(1, "the host started a round without this machine");
    starts_[start->round] = *start;
    return;
  }
  if (const auto* inputs = std::get_if<Inputs>(&message)) {
    // The link is there: the message came over it, and a joiner marks its connection as the host's
    // when it is made.
    return handleInputs(*linkOf(kHostMachine), *inputs);
  }
  if (const auto* drop = std::get_if<Drop>(&message)) {
    if (drop->machine == local_) over(1, "the host dropped this machine from the session");
    // The round may be one ahead because the host names round 1 for a machine lost before any
    // round has started, when latestRound is still 0 here.
    if (drop->round > latestRound() + 1) over(1, "the host dropped a machine from a later round");
    if (roster_.has(drop->machine)) {
      roster_.remove(drop->machine);
      ++rosterChanges_;
      tell("machine " + std::to_string(drop->machine) +
           " left the session; its riders return to the computer pilot");
    }
    // This is done even when the round named is not being played here. playRound compares the
    // round's machines with this set and lets a missing one leave at step 0.
    sessionMachines_.remove(drop->machine);
    if (round_ != nullptr && drop->round == roundNumber_ &&
        !round_->dropMachine(drop->machine, drop->fromStep)) {
      over(1, "the host dropped a machine from a step already agreed");
    }
    return;
  }
  if (const auto* desync = std::get_if<Desync>(&message)) over(1, desyncText(*desync));
  over(1, "the host sent a message only a joining machine may send");
}

// ---- keys -----------------------------------------------------------------------------------

void NetworkSession::handleInputs(Link& link, const Inputs& inputs) {
  // Keys of an earlier round, or of one about to begin here, are dropped without complaint. They
  // are not acknowledged, so the sender repeats them while they still matter.
  if (round_ == nullptr || inputs.round != roundNumber_) {
    if (inputs.round > latestRound() + 1) malformed(link, "keys of a round still to come");
    return;
  }
  // The signed difference keeps the order right when the counter wraps: after 4294967295, sequence
  // 2 differs by 3 and is newer, while 9 after 10 gives -1 and is old. An old packet loses only
  // its lateness; its acknowledgements and keys are still used.
  const bool newer =
      !link.sequenceSeen || static_cast<std::int32_t>(inputs.sequence - link.lastSequence) > 0;
  if (newer) {
    link.sequenceSeen = true;
    link.lastSequence = inputs.sequence;
    if (hosting()) {
      link.lateness = fromMicroseconds(inputs.latenessUs);
    } else {
      groupLateness_ = fromMicroseconds(inputs.latenessUs);
    }
  }
  const MachineSet machines = round_->machines();
  for (std::size_t i = 0; i < inputs.ackCount; ++i) {
    const InputAck& ack = inputs.acks[i];
    if (!machines.has(ack.machine)) continue;
    // The host acknowledges only a joiner's own keys; a joiner, every machine's.
    if (!hosting() && ack.machine != local_) continue;
    long& acked = link.acked[static_cast<std::size_t>(ack.machine - 1)];
    // Acknowledgements only grow, so a packet overtaken on the way cannot bring back keys that
    // were already confirmed.
    acked = std::max<long>(acked, ack.knownThrough);
  }
  for (std::size_t i = 0; i < inputs.blockCount; ++i) {
    const InputBlock& block = inputs.blocks[i];
    // A joiner may speak only for itself, while the host passes on the keys of all machines but
    // the receiver's own. Anything else would let one machine set another's keys.
    if (hosting() ? block.machine != link.machine : block.machine == local_) {
      return malformed(link, "keys of another machine");
    }
    if (!machines.has(block.machine)) continue;
    // A block lists only the steps that have a key, and the gaps are filled in as kNoKey. From 10
    // with count 4 and one key at offset 2, step 12 gets that key and 10, 11 and 13 get none. The
    // entries must be in rising offset order, as sendInputs writes them.
    std::size_t next = 0;
    for (std::uint8_t offset = 0; offset < block.count; ++offset) {
      KeyCode key = kNoKey;
      if (next < block.keyCount && block.keys[next].offset == offset) key = block.keys[next++].key;
      if (!round_->addKey(block.machine, static_cast<long>(block.from) + offset, key)) {
        return malformed(link, "keys for steps far beyond the round's");
      }
    }
  }
}

// Only real key presses count. Steps known to have no key wait for the next timed packet, or go
// along with a press. With steps sent through 9 and 12 steps known, steps 10 and 11 are looked at;
// the search goes back at most kMostStepsInBlock steps.
bool NetworkSession::hasUnsentKeys(const Link& link) const {
  const MachineSet machines = round_->machines();
  for (int m = 1; m <= kMostMachines; ++m) {
    if (!machines.has(m) || m == link.machine) continue;
    if (!hosting() && m != local_) continue;
    const long sent = link.keySentThrough[static_cast<std::size_t>(m - 1)];
    const long known = round_->knownThrough(m);
    const long from = std::max(sent + 1, known - kMostStepsInBlock);
    for (long step = from; step < known; ++step) {
      if (round_->knownKey(m, step) != kNoKey) return true;
    }
  }
  return false;
}

void NetworkSession::sendInputs(Link& link, bool keysOnly) {
  if (keysOnly && !hasUnsentKeys(link)) return;
  Inputs inputs;
  inputs.round = roundNumber_;
  inputs.sequence = ++sequence_;
  const MachineSet machines = round_->machines();
  Duration lateness = lateness_;
  if (hosting()) {
    // A joiner eases toward the slowest of the others, the host among them.
    for (const auto& [connection, other] : links_) {
      if (other.machine != 0 && other.machine != link.machine && machines.has(other.machine)) {
        lateness = std::max(lateness, other.lateness);
      }
    }
    inputs.acks[inputs.ackCount++] = {
        static_cast<std::uint8_t>(link.machine),
        static_cast<std::uint32_t>(round_->knownThrough(link.machine))};
  } else {
    for (int m = 1; m <= kMostMachines; ++m) {
      if (!machines.has(m)) continue;
      inputs.acks[inputs.ackCount++] = {static_cast<std::uint8_t>(m),
                                        static_cast<std::uint32_t>(round_->knownThrough(m))};
    }
  }
  inputs.latenessUs = microseconds(lateness);
  for (int m = 1; m <= kMostMachines; ++m) {
    if (!machines.has(m) || m == link.machine) continue;
    if (!hosting() && m != local_) continue;
    const std::size_t at = static_cast<std::size_t>(m - 1);
    // A block starts at the first step not acknowledged, not the first unsent one, so each packet
    // repeats what may have been lost. With 40 acknowledged and 46 known it holds steps 40 to 45.
    // When more are owed than fit, the oldest go first.
    const long from = link.acked[at];
    const long known = round_->knownThrough(m);
    if (known <= from) continue;
    InputBlock& block = inputs.blocks[inputs.blockCount++];
    block.machine = static_cast<std::uint8_t>(m);
    block.from = static_cast<std::uint32_t>(from);
    block.count = static_cast<std::uint8_t>(std::min<long>(known - from, kMostStepsInBlock));
    for (std::uint8_t offset = 0; offset < block.count; ++offset) {
      const KeyCode key = round_->knownKey(m, from + offset);
      if (key != kNoKey) block.keys[block.keyCount++] = {offset, key};
    }
    // acked counts steps, while keySentThrough holds the last step sent, hence the minus one:
    // steps 40 to 45 leave 45 here. The larger value is kept because a repeated block may end
    // before steps already sent.
    link.keySentThrough[at] = std::max(link.keySentThrough[at], from + block.count - 1);
  }
  link.inputsSentAt = clock_.now();
  send(link.connection, inputs);
}

// This sends new presses at once instead of leaving them to the next service(). Links with no new
// press are skipped and get their packet at the usual interval.
void NetworkSession::keysPlayed() {
  if (round_ == nullptr || closed_) return;
  for (auto& [connection, link] : links_) {
    if (link.machine == 0 && hosting()) continue;
    if (hosting() && !round_->machines().has(link.machine)) continue;
    sendInputs(link, true);
  }
  network_.flush();
}

// On the host the answer is at least zero, as its own lateness is among those compared: 5 ms here
// and 12 ms at the slowest give 7 ms. A joiner compares itself with the others' maximum, so its
// answer is negative when it is the slowest.
Duration NetworkSession::aheadOfSlowest() const {
  if (!hosting()) return groupLateness_ - lateness_;
  Duration slowest = lateness_;
  for (const auto& [connection, link] : links_) {
    if (link.machine != 0 && round_ != nullptr && round_->machines().has(link.machine)) {
      slowest = std::max(slowest, link.lateness);
    }
  }
  return slowest - lateness_;
}

// ---- waits and rounds -----------------------------------------------------------------------

void NetworkSession::endTitle() {
  TitleOver title;
  title.seed = setup_.seed.value_or(timeOfDaySeed());
  title.machines = roster_;
  title.lastRound = setup_.lastRound;
  titleOver_ = title;
  sessionMachines_ = roster_;
  waitsOverThrough_ = std::max<std::int64_t>(waitsOverThrough_, 0);
  sendToJoiners(title);
}

void NetworkSession::endWait(std::uint32_t wait) {
  // Ending a wait ends all before it too, so a second key for the same report, or a late one for
  // an earlier report, sends nothing.
  if (static_cast<std::int64_t>(wait) <= waitsOverThrough_) return;
  waitsOverThrough_ = wait;
  sendToJoiners(WaitOver{wait});
}

void NetworkSession::keyInWait(std::uint32_t wait) {
  if (closed_) return;
  if (hosting()) {
    if (wait == 0) {
      if (!titleOver_) endTitle();
    } else {
      endWait(wait);
    }
    network_.flush();
    return;
  }
  // A joiner asks once per wait and then leaves it to the host: the wait is over here only when
  // WaitOver, or TitleOver for the title, comes back.
  if (local_ == 0 || waitOver(wait) || (waitKeySent_ && waitKeyFor_ == wait)) return;
  const Link* host = linkOf(kHostMachine);
  if (host == nullptr) return;
  waitKeySent_ = true;
  waitKeyFor_ = wait;
  send(host->connection, WaitKey{wait});
  network_.flush();
}

bool NetworkSession::waitOver(std::uint32_t wait) const {
  return static_cast<std::int64_t>(wait) <= waitsOverThrough_;
}

// Gives 0 before the first start. The order checks rest on the highest entry staying in starts_,
// so playRound clears out only older ones: playing round 5 removes those up to 3 and keeps 4 and
// 5.
std::uint32_t NetworkSession::latestRound() const {
  return starts_.empty() ? 0 : starts_.rbegin()->first;
}

void NetworkSession::readyForRound(std::uint32_t round) {
  readyFor_ = round;
  const Link* host = hosting() ? nullptr : linkOf(kHostMachine);
  if (host != nullptr) {
    send(host->connection, Ready{round});
    network_.flush();
  }
}

void NetworkSession::startRoundWhenReady() {
  const std::uint32_t next = latestRound() + 1;
  // Tried in each service() on the host, this holds back until the title is over and the host and
  // all joiners still in the session are ready. A dropped machine is out of sessionMachines_ and
  // so cannot hold up the rest.
  if (!titleOver_ || readyFor_ < next) return;
  Duration slowest{};
  for (int m = kHostMachine + 1; m <= kMostMachines; ++m) {
    if (!sessionMachines_.has(m)) continue;
    const Link* link = linkOf(m);
    if (link == nullptr || link->readyFor < next) return;
    slowest = std::max(slowest, link->roundTrip);
  }
  const Duration lead = std::clamp(slowest + kStartMargin, kLeastStartLead, kMostStartLead);
  // The moment is given on the host's clock. Storing the start raises latestRound, so the same
  // round is not started again in the next turn.
  const Start start{next, nanoseconds(clock_.now() + lead), sessionMachines_};
  starts_[next] = start;
  sendToJoiners(start);
}

std::optional<Instant> NetworkSession::roundStart(std::uint32_t round) const {
  const auto found = starts_.find(round);
  if (found == starts_.end()) return std::nullopt;
  const Instant onHost = instantOf(found->second.startAt);
  // Joiners convert the host's moment at each call instead of storing the result, so it follows
  // what clockSync_ knows at that time.
  return hosting() ? onHost : clockSync_.fromHost(onHost);
}

std::optional<MachineSet> NetworkSession::roundMachines(std::uint32_t round) const {
  const auto found = starts_.find(round);
  if (found == starts_.end()) return std::nullopt;
  return found->second.machines;
}

void NetworkSession::playRound(std::uint32_t round, RollbackRound& rollback) {
  roundNumber_ = round;
  // Only the address is kept, so the caller's RollbackRound must stay alive while service,
  // keysPlayed or finish may still use it.
  round_ = &rollback;
  lateness_ = {};
  groupLateness_ = {};
  for (auto& [connection, link] : links_) {
    link.acked.fill(0);
    // -1 means that not even step 0 has been sent. The packet sequence is deliberately left out of
    // this reset: it runs on from round to round, so lastSequence stays comparable.
    link.keySentThrough.fill(-1);
    link.lateness = {};
    link.inputsSentAt.reset();
  }
  // A machine dropped between the round's start and now leaves it at its first step.
  for (int m = 1; m <= kMostMachines; ++m) {
    if (rollback.machines().has(m) && !sessionMachines_.has(m)) rollback.dropMachine(m, 0);
  }
  while (!starts_.empty() && starts_.begin()->first + 1 < round) starts_.erase(starts_.begin());
}

// ---- checks ---------------------------------------------------------------------------------

void NetworkSession::submitCheck(const Check& check) {
  if (closed_) return;
  if (!hosting()) {
    if (const Link* host = linkOf(kHostMachine)) send(host->connection, check);
    return;
  }
  // The host's check and a joiner's can come in either order. The host's is kept for joiners that
  // are behind, and those already waiting from faster joiners are compared now.
  ownChecks_[checkKey(check)] = check;
  keepLatest(ownChecks_);
  for (auto& [connection, link] : links_) {
    const auto waiting = link.checks.find(checkKey(check));
    if (waiting == link.checks.end()) continue;
    const Check theirs = waiting->second;
    // The waiting check is copied and taken out before the comparison, since a mismatch clears all
    // links before it throws.
    link.checks.erase(waiting);
    compare(link.machine, theirs, check);
  }
}

void NetworkSession::handleCheckFromJoiner(Link& link, const Check& check) {
  if (check.round > latestRound()) return malformed(link, "a check of a round still to come");
  const auto ours = ownChecks_.find(checkKey(check));
  if (ours != ownChecks_.end()) return compare(link.machine, check, ours->second);
  link.checks[checkKey(check)] = check;
  keepLatest(link.checks);
}

// Joiners are compared with the host, not with one another. On a mismatch they must be told before
// over() closes their connections; they then end with the same message.
void NetworkSession::compare(int machine, const Check& theirs, const Check& ours) {
  if (theirs.checksum == ours.checksum) return;
  const Desync desync{ours.round, ours.steps, ours.final, static_cast<std::uint8_t>(machine)};
  sendToJoiners(desync);
  network_.flush();
  over(1, desyncText(desync));
}

// ---- machines coming and going --------------------------------------------------------------

NetworkSession::Link* NetworkSession::linkOf(int machine) {
  for (auto& [connection, link] : links_) {
    if (link.machine == machine) return &link;
  }
  return nullptr;
}

void NetworkSession::dropMachine(int machine, const std::string& why) {
  const std::uint32_t latest = latestRound();
  // The keys the host has of it end the round for it; if its round has not begun here, it
  // leaves at that round's first step.
  const bool inRound = round_ != nullptr && roundNumber_ == latest && latest != 0;
  const std::uint32_t round = latest == 0 ? 1 : latest;
  // This is a count, so it is also the first step without a key from that machine: with steps 0 to
  // 119 known it leaves at step 120. All machines get the same step, which keeps their games
  // alike.
  const long step = inRound ? round_->knownThrough(machine) : 0;
  const Drop drop{static_cast<std::uint8_t>(machine), round, static_cast<std::uint32_t>(step)};
  if (Link* link = linkOf(machine)) {
    const Connection connection = link->connection;
    // The dropped machine is told separately, before its link goes, because sendToJoiners below no
    // longer reaches it. A joiner that reads its own number in a Drop ends its session.
    send(connection, drop);
    network_.disconnect(connection);
    links_.erase(connection);
  }
  roster_.remove(machine);
  ++rosterChanges_;
  if (finishing_) return;
  if (!titleOver_) {
    sendToJoiners(Roster{roster_});
    tell("machine " + std::to_string(machine) + " " + why);
    return;
  }
  sessionMachines_.remove(machine);
  if (inRound) round_->dropMachine(machine, step);
  sendToJoiners(drop);
  tell("machine " + std::to_string(machine) + " " + why +
       "; its riders return to the computer pilot");
}

void NetworkSession::watchSilence() {
  const Instant now = clock_.now();
  if (!hosting()) {
    if (links_.empty()) {
      if (!reachedHost_ && now - startedAt_ > kJoinLimit) {
        over(1, "cannot reach the host at " + setup_.hostName);
      }
      return;
    }
    // A joiner's only connection is the one to the host, so the first link is the host's.
    const Link& host = links_.begin()->second;
    if (local_ == 0 && now - host.connectedAt > kJoinLimit) {
      over(1, "the host at " + setup_.hostName + " did not let this machine in");
    }
    if (!finishing_ && now - host.lastHeard > kSilenceLimit) {
      over(1, "lost the host: nothing heard from it for 2 seconds");
    }
    return;
  }
  for (auto it = links_.begin(); it != links_.end();) {
    Link& link = it->second;
    // The iterator moves on before the link is judged, because both branches below may erase that
    // link and with it the entry the iterator stood on.
    ++it;
    if (link.machine == 0) {
      if (now - link.connectedAt > kJoinLimit) {
        const Connection connection = link.connection;
        tell("turned away a machine at " + network_.describe(connection) +
             ": it did not greet in time");
        network_.disconnect(connection);
        links_.erase(connection);
      }
    } else if (now - link.lastHeard > kSilenceLimit) {
      dropMachine(link.machine, "was silent for 2 seconds");
    }
  }
}

// ---- sending and ending ---------------------------------------------------------------------

void NetworkSession::send(Connection connection, const Message& message) {
  const EncodedMessage encoded = encodeMessage(message);
  network_.send(connection, channelOf(message), encoded.view());
}

void NetworkSession::sendToJoiners(const Message& message) {
  const EncodedMessage encoded = encodeMessage(message);
  for (const auto& [connection, link] : links_) {
    // Connections that have not been let in are passed over: they expect a Welcome or a Refusal
    // and nothing else.
    if (link.machine != 0) network_.send(connection, channelOf(message), encoded.view());
  }
}

bool NetworkSession::owesKeys() const {
  if (round_ == nullptr) return false;
  const MachineSet machines = round_->machines();
  // Keys past the round's ending are of no use to anyone.
  const auto& ending = round_->ending();
  for (const auto& [connection, link] : links_) {
    if (link.machine == 0) continue;
    for (int m = 1; m <= kMostMachines; ++m) {
      if (!machines.has(m) || m == link.machine || (!hosting() && m != local_)) continue;
      long needed = round_->knownThrough(m);
      // A round ending at step 199 needs the keys of steps 0 to 199, so 200 acknowledged steps are
      // enough even if more are known.
      if (ending) needed = std::min(needed, ending->step + 1);
      if (link.acked[static_cast<std::size_t>(m - 1)] < needed) return true;
    }
  }
  return false;
}

void NetworkSession::finish() {
  if (closed_) return;
  // Set before the loop so that a host that leaves or falls silent is no longer an error while the
  // last keys are delivered. The others may still need them to end their round, but the wait is
  // bounded by kLingerLimit.
  finishing_ = true;
  const Instant until = clock_.now() + kLingerLimit;
  try {
    while (owesKeys() && clock_.now() < until) {
      service();
      network_.waitForTraffic(std::chrono::milliseconds{5});
    }
  } catch (const SessionOver&) {
    // Whatever went wrong now, the session had already ended well here.
  }
  // If service() ended with SessionOver, the session is closed already and this does nothing.
  leave();
}

void NetworkSession::leave() {
  if (closed_) return;
  // Marking it closed first makes later calls to leave, service and the sending methods that test
  // closed_ return at once. The final flush comes after the disconnects so that they are pushed
  // out as well.
  closed_ = true;
  for (const auto& [connection, link] : links_) network_.disconnect(connection);
  links_.clear();
  network_.flush();
}

}  // namespace korva
