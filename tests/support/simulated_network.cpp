// The stand-in network's deliveries.
#include "support/simulated_network.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace korva {
namespace {

// Carries messages between endpoints in virtual time. send works out when a message arrives and
// queues it as an event at the far endpoint, whose poll hands it out once the world's clock has
// got there. A connection is a pair of Peer entries, one at each end, each holding the number the
// other end uses. Arrival times are also noted apart from the events, for sinceHeard. Delays and
// losses draw on the network's one generator, so the order of calls shapes the outcome.
std::shared_ptr<NetworkEvent> eventOf(NetworkEvent::Kind kind, Connection connection) {
  auto event = std::make_shared<NetworkEvent>();
  event->kind = kind;
  event->connection = connection;
  return event;
}

}  // namespace

SimulatedEndpoint::SimulatedEndpoint(SimulatedNetwork& network, VirtualWorld::Machine owner,
                                     std::string address)
    : network_(network), owner_(owner), address_(std::move(address)) {}

void SimulatedEndpoint::deliver(Instant at, std::shared_ptr<NetworkEvent> event) {
  if (silent_) return;
  // The running order_ number is shared by the whole network and tells apart events due at the
  // same instant.
  pending_.push({at, network_.order_++, std::move(event)});
  network_.world_.wake(owner_, at);
}

// Kept apart from deliver because a datagram can reach the far end while its message is still held
// back or dropped.
void SimulatedEndpoint::arrives(Connection connection, Instant at) {
  const auto found = peers_.find(connection);
  if (silent_ || found == peers_.end()) return;
  std::set<Instant>& arrivals = found->second.arrivals;
  arrivals.insert(at);
  // Only the latest arrival already past matters; older ones go.
  const auto past = arrivals.upper_bound(network_.world_.now());
  // At 50 with arrivals 10, 30 and 70, `past` is 70 and the one before it is 30, so 10 goes and 30
  // stays for sinceHeard.
  if (past != arrivals.begin()) arrivals.erase(arrivals.begin(), std::prev(past));
}

Connection SimulatedEndpoint::connectTo(SimulatedEndpoint& other, Connection there) {
  const Connection connection{0, nextConnection_++};
  peers_[connection] = Peer{&other, there, true, {}, {}, std::nullopt};
  return connection;
}

bool SimulatedEndpoint::poll(NetworkEvent& event) {
  if (silent_ || pending_.empty() || pending_.top().at > network_.world_.now()) return false;
  // Copied, not moved: a duplicated datagram has two queue entries sharing one event.
  event = *pending_.top().event;
  pending_.pop();
  return true;
}

void SimulatedEndpoint::send(Connection connection, NetworkChannel channel,
                             std::span<const std::uint8_t> message) {
  if (message.size() > kLargestDatagram) return;
  const auto found = peers_.find(connection);
  if (found == peers_.end() || !found->second.open) return;
  Peer& peer = found->second;
  ++totals_.packetsSent;
  totals_.bytesSent += message.size() + kModelledPacketOverhead;
  if (silent_ || peer.other->silent_) return;

  auto event = eventOf(NetworkEvent::Kind::Received, peer.there);
  event->channel = channel;
  event->size = message.size();
  std::memcpy(event->bytes.data(), message.data(), message.size());
  const Instant now = network_.world_.now();
  if (now < mutedUntil_) {
    if (channel == NetworkChannel::Inputs) return;
    peer.lastSure = std::max(peer.lastSure, mutedUntil_ + network_.delay());
    peer.other->arrives(peer.there, peer.lastSure);
    peer.other->deliver(peer.lastSure, event);
    return;
  }
  if (now < stalledUntil_ && !(stallKeepsFast_ && channel == NetworkChannel::Inputs)) {
    peer.other->arrives(peer.there, now + network_.delay());
    if (channel == NetworkChannel::Inputs) return;
    peer.lastSure = std::max(peer.lastSure, stalledUntil_ + network_.delay());
    peer.other->deliver(peer.lastSure, event);
    return;
  }
  if (channel == NetworkChannel::Control) {
    // Each loss costs a retransmission; the message still comes, and after those before it.
    Duration delay = network_.delay();
    while (network_.chance(network_.conditions_.loss)) {
      delay += 2 * network_.delay() + std::chrono::milliseconds{20};
    }
    peer.other->arrives(peer.there, now + delay);
    peer.lastSure = std::max(peer.lastSure, now + delay);
    peer.other->deliver(peer.lastSure, event);
    return;
  }
  if (network_.chance(network_.conditions_.loss)) return;
  const Instant arrival = now + network_.delay();
  peer.other->arrives(peer.there, arrival);
  peer.other->deliver(arrival, event);
  if (network_.chance(network_.conditions_.duplication)) {
    const Instant copy = now + network_.delay();
    peer.other->arrives(peer.there, copy);
    peer.other->deliver(copy, event);
  }
}

void SimulatedEndpoint::disconnect(Connection connection) {
  const auto found = peers_.find(connection);
  if (found == peers_.end() || !found->second.open) return;
  Peer& peer = found->second;
  // Closing first makes a second disconnect return early; the entry itself stays, so describe
  // still knows the address.
  peer.open = false;
  // The other end hears of it after whatever was sent surely before.
  const auto far = peer.other->peers_.find(peer.there);
  if (far != peer.other->peers_.end() && far->second.open && !silent_) {
    const Instant at = std::max(peer.lastSure, network_.world_.now() + network_.delay());
    peer.other->deliver(at, eventOf(NetworkEvent::Kind::Disconnected, peer.there));
    // Nothing more goes either way, once the other end has heard.
    far->second.open = false;
  }
}

void SimulatedEndpoint::waitForTraffic(Duration longest) {
  VirtualWorld& world = network_.world_;
  Instant until = world.now() + longest;
  // Sleeps no further than the first pending event; for one queued during the sleep, deliver calls
  // wake. A silent endpoint ignores its queue.
  if (!silent_ && !pending_.empty()) until = std::min(until, pending_.top().at);
  world.sleepUntil(until, true);
}

Duration SimulatedEndpoint::sinceHeard(Connection connection) const {
  const auto found = peers_.find(connection);
  if (silent_ || found == peers_.end() || !found->second.open) return Duration::max();
  const Instant now = network_.world_.now();
  const std::set<Instant>& arrivals = found->second.arrivals;
  const auto past = arrivals.upper_bound(now);
  // Arrivals still to come do not count, and Duration::max() stands for nothing heard yet.
  if (past == arrivals.begin()) return Duration::max();
  return now - *std::prev(past);
}

// join sets connectedAt ahead of time, so until that instant has come this answers
// Duration::max().
Duration SimulatedEndpoint::sinceConnected(Connection connection) const {
  const auto found = peers_.find(connection);
  const Instant now = network_.world_.now();
  if (found == peers_.end() || !found->second.open || !found->second.connectedAt ||
      *found->second.connectedAt > now) {
    return Duration::max();
  }
  return now - *found->second.connectedAt;
}

std::string SimulatedEndpoint::describe(Connection connection) const {
  const auto found = peers_.find(connection);
  if (found == peers_.end()) return "?";
  return found->second.other->address_;
}

SimulatedNetwork::SimulatedNetwork(VirtualWorld& world, std::uint64_t seed,
                                   LinkConditions conditions)
    : world_(world), generator_(seed), conditions_(conditions) {}

SimulatedEndpoint& SimulatedNetwork::endpoint(VirtualWorld::Machine owner, std::string address) {
  // Peers keep plain pointers to endpoints, so each is allocated on its own and does not move when
  // the list grows.
  endpoints_.push_back(std::make_unique<SimulatedEndpoint>(*this, owner, std::move(address)));
  return *endpoints_.back();
}

void SimulatedNetwork::join(SimulatedEndpoint& joiner, SimulatedEndpoint& host) {
  const Connection atHost{0, host.nextConnection_};
  const Connection atJoiner = joiner.connectTo(host, atHost);
  host.connectTo(joiner, atJoiner);
  const Instant now = world_.now();
  const Instant hostHears = now + delay();
  const Instant joinerHears = now + delay();
  // Nothing sent surely on the new connection overtakes the news of it.
  joiner.peers_[atJoiner].lastSure = hostHears;
  host.peers_[atHost].lastSure = joinerHears;
  host.peers_[atHost].connectedAt = hostHears;
  joiner.peers_[atJoiner].connectedAt = joinerHears;
  host.arrives(atHost, hostHears);
  joiner.arrives(atJoiner, joinerHears);
  host.deliver(hostHears, eventOf(NetworkEvent::Kind::Connected, atHost));
  joiner.deliver(joinerHears, eventOf(NetworkEvent::Kind::Connected, atJoiner));
}

void SimulatedNetwork::silence(SimulatedEndpoint& endpoint) {
  // Cuts both directions: events already queued are no longer polled, and the far end gets no
  // Disconnected event, only a growing sinceHeard.
  endpoint.silent_ = true;
}

void SimulatedNetwork::stall(SimulatedEndpoint& endpoint, Duration length) {
  // Shares its end time with holdSure, so the later call of either replaces the earlier.
  endpoint.stalledUntil_ = world_.now() + length;
  endpoint.stallKeepsFast_ = false;
}

void SimulatedNetwork::holdSure(SimulatedEndpoint& endpoint, Duration length) {
  endpoint.stalledUntil_ = world_.now() + length;
  endpoint.stallKeepsFast_ = true;
}

void SimulatedNetwork::mute(SimulatedEndpoint& endpoint, Duration length) {
  endpoint.mutedUntil_ = world_.now() + length;
}

Duration SimulatedNetwork::delay() {
  const Duration spread = conditions_.mostDelay - conditions_.leastDelay;
  // Between 20 and 60 ms, a draw of 0.25 gives 20 + 10 = 30 ms. The cast is needed because the
  // product is a floating-point duration.
  return conditions_.leastDelay +
         std::chrono::duration_cast<Duration>(spread * generator_.nextUnit());
}

}  // namespace korva
