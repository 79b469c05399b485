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

std::string desyncText(const Desync& desync) {
  // A final check is placed by its round alone and its step count goes unused. Otherwise steps 120
  // of round 3 from machine 2 reads "parted after step 120 of round 3: machine 2 no longer agrees
  // with the host".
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
  // Leaving first clears links_, so a caller's reference to a link is dead once the exception is
  // on its way.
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
          received(link, *message);
        }
        break;
      }
    }
    if (closed_) return false;
  }
  watchSteadiness();
  return true;
}

void NetworkSide::watchSteadiness() {
  const PeerLink* quiet = nullptr;
  for (auto& [connection, link] : links_) {
    if ((link.machine != 0 || link.toHost) && silentFor(link, kUnsteadyAfter)) {
      quiet = &link;
      break;
    }
  }
  // A game that is ending owes nobody a warning about those who have already gone.
  showSteadiness(quiet != nullptr && !finishing_, quiet != nullptr ? whoIsAt(*quiet) : "");
}

void NetworkSide::showSteadiness(bool unsteady, const std::string& quiet) {
  // The title's status line carries the note itself; after the title it goes beside the picture.
  const bool beside = unsteady && log_.title();
  if (beside != noteBeside_) {
    noteBeside_ = beside;
    if (setup_.linkNote) setup_.linkNote(beside ? kLinkUnsteadyNote : "");
  }
  if (unsteady == unsteady_) return;
  unsteady_ = unsteady;
  if (closed_) return;
  tell(unsteady ? "link unsteady: nothing heard from " + quiet + " for 0.5 seconds"
                : "link steady again");
}

// ---- keys -----------------------------------------------------------------------------------

void NetworkSide::takeInputs(PeerLink& link, const Inputs& inputs) {
  // Keys of another round are passed over, not applied to this one. One round beyond the latest
  // known start is tolerated, anything later is a fault: with round 4 the latest known, keys of
  // round 5 are ignored and keys of round 6 are malformed.
  if (round_ == nullptr || inputs.round != roundNumber_) {
    if (inputs.round > latestRound() + 1) malformed(link, "keys of a round still to come");
    return;
  }
  // From the host, the lateness of the slowest of the others; from a joiner, its own.
  if (link.takeSequence(inputs)) link.lateness = fromWireMicroseconds(inputs.latenessUs);
  link.takeAcks(inputs, acksCounted());
  if (const auto fault = link.takeKeys(inputs, keysAcceptedFrom(link), *round_)) {
    // This stays the last use of the link, which may not outlive being called malformed.
    malformed(link, *fault);
  }
}

void NetworkSide::sendInputs(PeerLink& link) {
  // Needs a round under way, as round_ is dereferenced unchecked. One counter serves all links, so
  // a single link sees rising numbers with gaps.
  const Inputs inputs = link.nextInputs(*round_, roundNumber_, ++sequence_, acksSentTo(link),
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
  // The channel follows from the message itself, by the same channelOf() that takeEvents() checks
  // arrivals against.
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
  showSteadiness(false, "");
  for (const auto& [connection, link] : links_) network_.disconnect(connection);
  links_.clear();
  network_.flush();
}

}  // namespace korva
