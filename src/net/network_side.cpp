// What the host's side and a joiner's have in common.
#include "net/network_side.h"

#include <algorithm>
#include <utility>

#include "net/host_side.h"
#include "net/joiner_side.h"
#include "net/watcher_side.h"
#include "net/wire_time.h"

namespace korva {
namespace {

// Events taken in one turn, so a flood cannot keep the game from its steps.
constexpr int kEventsATurn = 256;

}  // namespace

std::string silenceLimitText() {
  return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(kSilenceLimit).count()) +
         " seconds";
}

std::string desyncText(const Desync& desync) {
  const std::string where = desync.final ? "at the end of round " + std::to_string(desync.round)
                                         : "after step " + std::to_string(desync.steps) +
                                               " of round " + std::to_string(desync.round);
  return "the machines' games parted " + where + ": machine " + std::to_string(desync.machine) +
         " no longer agrees with the host";
}

std::unique_ptr<NetworkSide> makeNetworkSide(Network& network, Clock& clock, NetworkSetup setup) {
  switch (setup.role) {
    case NetworkRole::Host:
      return std::make_unique<HostSide>(network, clock, std::move(setup));
    case NetworkRole::Joiner:
      return std::make_unique<JoinerSide>(network, clock, std::move(setup));
    case NetworkRole::Watcher:
      break;
  }
  return std::make_unique<WatcherSide>(network, clock, std::move(setup));
}

NetworkSide::NetworkSide(Network& network, Clock& clock, NetworkSetup setup)
    : network_(network), clock_(clock), setup_(std::move(setup)) {
  startedAt_ = clock_.now();
}

std::string NetworkSide::whoIsAt(const PeerLink& link) const {
  if (link.machine == 0) return byServer_ ? "the server" : "the host";
  return "machine " + std::to_string(link.machine);
}

void NetworkSide::tell(const std::string& line) const {
  if (setup_.note) setup_.note(line);
}

void NetworkSide::breakOff(const std::string& message) {
  leave();
  throw NetworkBrokeOff{message};
}

bool NetworkSide::takeEvents() {
  if (closed_) return false;
  NetworkEvent event;
  for (int i = 0; i < kEventsATurn && network_.poll(event); ++i) {
    const Instant now = clock_.now();
    switch (event.kind) {
      case NetworkEvent::Kind::Connected: {
        PeerLink& link = links_[event.connection];
        link = PeerLink{event.connection, now};
        connected(link);
        break;
      }
      case NetworkEvent::Kind::Disconnected:
        disconnected(event.connection);
        break;
      case NetworkEvent::Kind::Received: {
        const auto found = links_.find(event.connection);
        if (found == links_.end()) break;
        PeerLink& link = found->second;
        const std::optional<Message> message =
            event.oversized ? std::nullopt : decodeMessage(event.message());
        if (!message) {
          malformed(link, "a message this game cannot read");
        } else if (channelOf(*message) != event.channel &&
                   !std::holds_alternative<Hello>(*message)) {
          // A joiner greets on the sure channel and, until it is let in, on the fast one too.
          malformed(link, "a message on the wrong channel");
        } else {
          link.lastHeard = now;
          arrivedAt_ = event.receivedAt.value_or(now);
          received(link, *message);
        }
        break;
      }
    }
    if (closed_) return false;
  }
  watchLinks();
  return true;
}

void NetworkSide::watchLinks() {
  const Instant now = clock_.now();
  sessionLinks_.local = local_;
  const std::string poorBefore = poorLinkMark(sessionLinks_);
  const int waitedBefore = sessionLinks_.waitingFor;
  takeLinkFigures(now);
  // A game that is ending owes nobody a notice about those who have already gone.
  sessionLinks_.waitingFor = finishing_ || closed_ ? 0 : machineWaitedFor(now);
  if (sessionLinks_.waitingFor != waitedBefore || poorLinkMark(sessionLinks_) != poorBefore) {
    tellLinkChanges(waitedBefore, poorBefore);
  }
  showNotices(now);
  if (now - meterTakenAt_ >= kMeterInterval) showMeter(now);
}

int NetworkSide::machineWaitedFor(Instant now) {
  // Held up in a round: by the machine whose keys this one has fewest of.
  int heldUpBy = 0;
  if (round_ != nullptr && !round_->over() && !round_->canAdvance()) {
    if (!heldUpSince_) heldUpSince_ = now;
    if (now - *heldUpSince_ >= kHeldUpShownAfter) {
      long fewest = round_->current();
      for (int m = 1; m <= kMostMachines; ++m) {
        if (m == local_ || !round_->machines().has(m) || !playing_.has(m)) continue;
        if (round_->knownThrough(m) < fewest) {
          fewest = round_->knownThrough(m);
          heldUpBy = m;
        }
      }
    }
  } else {
    heldUpSince_.reset();
  }
  // Before the title's end nothing waits for anyone; after it a quiet machine holds up the next
  // step, the next round's start or the report's end everywhere.
  if (!log_.title()) return 0;
  for (int m = 1; m <= kMostMachines; ++m) {
    const MachineLinkState& machine = sessionLinks_.machines[static_cast<std::size_t>(m - 1)];
    if (machine.connected && machine.quiet && playing_.has(m)) return m;
  }
  return heldUpBy;
}

void NetworkSide::tellLinkChanges(int waitedBefore, const std::string& poorBefore) {
  if (closed_) return;
  const int waiting = sessionLinks_.waitingFor;
  if (waiting != waitedBefore) {
    if (waitedBefore != 0) tell("no longer waiting for machine " + std::to_string(waitedBefore));
    if (waiting != 0) {
      const bool quiet = sessionLinks_.machines[static_cast<std::size_t>(waiting - 1)].quiet;
      tell("waiting for machine " + std::to_string(waiting) +
           (quiet ? ": nothing heard from it for 0.5 seconds" : ": its keys are late"));
    }
  }
  const std::string poor = poorLinkMark(sessionLinks_);
  if (poor != poorBefore) tell(poor.empty() ? "every link is good" : "links: " + poor);
}

void NetworkSide::showNotices(Instant now) {
  // The title's status line carries its own mark; after the title the notices go beside the
  // picture.
  std::vector<NoteLine> notes;
  if (log_.title() && !closed_) notes = noticeLines(sessionLinks_, now);
  if (notes == notesShown_) return;
  notesShown_ = notes;
  if (setup_.notesBeside) setup_.notesBeside(notes);
}

void NetworkSide::showMeter(Instant now) {
  meterTakenAt_ = now;
  // The steps played again for each machine since the meter last looked, in this round.
  std::array<long, kMostMachines> replayed{};
  if (round_ != nullptr) {
    const auto& total = round_->stats().stepsReplayedFor;
    const bool sameRound = replayedIn_ == round_ && replayedRound_ == roundNumber_;
    for (std::size_t m = 0; m < replayed.size(); ++m) {
      replayed[m] = total[m] - (sameRound ? replayedBefore_[m] : 0);
    }
    replayedBefore_ = total;
    replayedIn_ = round_;
    replayedRound_ = roundNumber_;
  }
  for (std::size_t m = 0; m < replayed.size(); ++m) {
    sessionLinks_.machines[m].stepsRolledBack = replayed[m];
  }
  if (setup_.meter && !closed_) setup_.meter(meterLines(sessionLinks_));
}

void NetworkSide::clearNotices() {
  sessionLinks_.waitingFor = 0;
  notesShown_.clear();
  if (setup_.notesBeside) setup_.notesBeside({});
  if (setup_.meter) setup_.meter({});
}

void NetworkSide::machineLeft(int machine) {
  if (!log_.title() || finishing_) return;
  sessionLinks_.leftAt[static_cast<std::size_t>(machine - 1)] = clock_.now();
  sessionLinks_.machines[static_cast<std::size_t>(machine - 1)] = {};
  // The meter loses its line at once.
  meterTakenAt_ = {};
}

// ---- keys -----------------------------------------------------------------------------------

void NetworkSide::takeInputs(PeerLink& link, const Inputs& inputs) {
  if (round_ == nullptr || inputs.round != roundNumber_) {
    if (inputs.round > latestRound() + 1) malformed(link, "keys of a round still to come");
    return;
  }
  link.inputsArrived.arrived(inputs.sequence, clock_.now());
  // From the host, the lateness of the slowest of the others; from a joiner, its own.
  if (link.takeSequence(inputs)) link.lateness = fromWireMicroseconds(inputs.latenessUs);
  link.takeAcks(inputs, acksCounted());
  if (const auto fault = link.takeKeys(inputs, keysAcceptedFrom(link), *round_)) {
    malformed(link, *fault);
  }
}

void NetworkSide::sendInputs(PeerLink& link) {
  // Numbered on each link apart, so the other end can count those it never had.
  const Inputs inputs = link.nextInputs(*round_, roundNumber_, ++link.inputsSent, acksSentTo(link),
                                        keysCarriedTo(link), latenessTold(link), clock_.now());
  send(link.connection, inputs);
}

void NetworkSide::sendDueInputs(Instant now) {
  if (round_ == nullptr) return;
  for (auto& [connection, link] : links_) {
    // A joiner's one link is the host's, in every round; the host's are the machines'.
    if (!link.toHost && (link.machine == 0 || !round_->machines().has(link.machine))) continue;
    if (link.newsDue(*round_, keysCarriedTo(link), now)) sendInputs(link);
  }
}

void NetworkSide::keysPlayed() {
  if (round_ == nullptr || closed_) return;
  const Instant now = clock_.now();
  for (auto& [connection, link] : links_) {
    if (takesKeysAtOnce(link) && link.newsDue(*round_, keysCarriedTo(link), now)) {
      sendInputs(link);
    }
  }
  network_.flush();
}

bool NetworkSide::owesKeys() const {
  if (round_ == nullptr) return false;
  for (const auto& [connection, link] : links_) {
    if ((link.machine != 0 || link.toHost) && link.owesKeys(*round_, keysCarriedTo(link))) {
      return true;
    }
  }
  return false;
}

// ---- waits and rounds -----------------------------------------------------------------------

std::optional<MachineSet> NetworkSide::roundMachines(std::uint32_t round) const {
  const ConfirmedLog::Round* found = log_.round(round);
  if (found == nullptr) return std::nullopt;
  return found->start.machines;
}

RoundPace NetworkSide::roundPace(std::uint32_t round) const {
  const ConfirmedLog::Round* found = log_.round(round);
  if (found == nullptr || local_ < 1 || local_ > kMostMachines) return {};
  return found->start.paces[static_cast<std::size_t>(local_ - 1)];
}

void NetworkSide::beginRound(std::uint32_t round, RollbackRound& rollback) {
  roundNumber_ = round;
  round_ = &rollback;
  lateness_ = {};
  for (auto& [connection, link] : links_) link.startRound();
  // A machine dropped between the round's start and now leaves it at its first step.
  for (int m = 1; m <= kMostMachines; ++m) {
    if (rollback.machines().has(m) && !playing_.has(m)) rollback.dropMachine(m, 0);
  }
}

// ---- links, sending and ending --------------------------------------------------------------

PeerLink* NetworkSide::linkOf(int machine) {
  for (auto& [connection, link] : links_) {
    if (link.machine == machine) return &link;
  }
  return nullptr;
}

const PeerLink* NetworkSide::linkOf(int machine) const {
  for (const auto& [connection, link] : links_) {
    if (link.machine == machine) return &link;
  }
  return nullptr;
}

void NetworkSide::send(Connection connection, const Message& message) {
  const EncodedMessage encoded = encodeMessage(message);
  network_.send(connection, channelOf(message), encoded.view());
}

void NetworkSide::finish() {
  if (closed_) return;
  finishing_ = true;
  const Instant until = clock_.now() + kLingerLimit;
  try {
    while (owesMore() && clock_.now() < until) {
      service();
      network_.waitForTraffic(std::chrono::milliseconds{5});
    }
  } catch (const NetworkBrokeOff&) {
    // Whatever went wrong now, the game had already ended well here.
  }
  leave();
}

void NetworkSide::leave() {
  if (closed_) return;
  closed_ = true;
  clearNotices();
  for (const auto& [connection, link] : links_) network_.disconnect(connection);
  links_.clear();
  network_.flush();
}

}  // namespace korva
