// The hand-over of the machines' events, and the eventfd that follows whether any wait.
#include "platform/websocket/machine_events.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstring>
#include <optional>
#include <stdexcept>

namespace korva {

// Carries events from the server's thread to the game's through one queue guarded by one lock. A
// Link for each connection is made by connected and erased when take reaches that connection's
// Disconnected, so messages queued before the end are still handed over. The eventfd is written
// when the queue stops being empty and read when it is emptied. Once closeByGame has marked a
// Link, take discards what it finds queued for it.
MachineEvents::MachineEvents(std::function<void(Connection)> resume)
    : resume_(std::move(resume)), wake_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
  if (wake_ < 0) {
    throw std::runtime_error(std::string{"cannot make the network's wake-up handle: "} +
                             std::strerror(errno));
  }
}

MachineEvents::~MachineEvents() {
  ::close(wake_);
}

std::size_t MachineEvents::waiting() const {
  std::lock_guard hold(lock_);
  return events_.size();
}

// Called with the lock held: the handle is readable exactly while the queue holds anything.
void MachineEvents::push(const NetworkEvent& event) {
  events_.push_back(event);
  // Only the step from empty to one event writes. Later pushes find the handle already readable,
  // so the counter stays at 1 and a single read in take clears it.
  if (events_.size() == 1) {
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(wake_, &one, sizeof one);
  }
}

void MachineEvents::connected(Connection connection, std::string address) {
  std::lock_guard hold(lock_);
  Link& link = links_[connection];
  link.address = std::move(address);
  link.heardAt = Steady::now();
  NetworkEvent event;
  event.kind = NetworkEvent::Kind::Connected;
  event.connection = connection;
  push(event);
}

bool MachineEvents::received(Connection connection, NetworkChannel channel,
                             std::span<const std::uint8_t> message) {
  std::lock_guard hold(lock_);
  const auto found = links_.find(connection);
  // True means "read on", not "queued": nothing is stored for an unknown connection, nor below for
  // one the game has closed.
  if (found == links_.end()) return true;
  Link& link = found->second;
  link.heardAt = Steady::now();
  if (link.closedByGame) return true;
  NetworkEvent event;
  event.kind = NetworkEvent::Kind::Received;
  event.connection = connection;
  event.channel = channel;
  // A message too long for the event is still queued, flagged and with size 0, so the game learns
  // of it while the copy below moves nothing.
  event.oversized = message.size() > event.bytes.size();
  event.size = event.oversized ? 0 : message.size();
  std::memcpy(event.bytes.data(), message.data(), event.size);
  push(event);
  if (++link.waitingMessages < kMostWaitingMessages) return true;
  link.paused = true;
  return false;
}

// Queues no event, so a sign of life moves the silence clock without waking the game.
void MachineEvents::heard(Connection connection) {
  std::lock_guard hold(lock_);
  const auto found = links_.find(connection);
  if (found != links_.end()) found->second.heardAt = Steady::now();
}

void MachineEvents::disconnected(Connection connection) {
  std::lock_guard hold(lock_);
  const auto found = links_.find(connection);
  // A second call does nothing. The Link stays until take reaches the event, but told refuses the
  // connection from here on.
  if (found == links_.end() || found->second.ended) return;
  found->second.ended = true;
  NetworkEvent event;
  event.kind = NetworkEvent::Kind::Disconnected;
  event.connection = connection;
  push(event);
}

bool MachineEvents::take(NetworkEvent& event) {
  std::optional<Connection> resumed;
  bool taken = false;
  {
    std::lock_guard hold(lock_);
    // Nothing waits, so the handle is not readable: no read to find that out again.
    if (events_.empty()) return false;
    while (!events_.empty() && !taken) {
      event = events_.front();
      events_.pop_front();
      const auto found = links_.find(event.connection);
      if (found == links_.end()) continue;
      Link& link = found->second;
      switch (event.kind) {
        case NetworkEvent::Kind::Connected:
          link.connectedAt = Steady::now();
          link.connectedTaken = true;
          break;
        case NetworkEvent::Kind::Received:
          --link.waitingMessages;
          if (link.paused && link.waitingMessages <= kMostWaitingMessages / 2) {
            link.paused = false;
            resumed = event.connection;
          }
          break;
        case NetworkEvent::Kind::Disconnected:
          break;
      }
      taken = !link.closedByGame;
      if (event.kind == NetworkEvent::Kind::Disconnected) {
        endedAddresses_[event.connection] = std::move(link.address);
        if (endedAddresses_.size() > kAddressesKept) endedAddresses_.erase(endedAddresses_.begin());
        links_.erase(found);
      }
    }
    if (events_.empty()) {
      std::uint64_t count = 0;
      [[maybe_unused]] const auto read = ::read(wake_, &count, sizeof count);
    }
  }
  if (resumed) resume_(*resumed);
  return taken;
}

// Call with the lock held, and use the pointer only while it is held: take may erase the Link.
const MachineEvents::Link* MachineEvents::told(Connection connection) const {
  const auto found = links_.find(connection);
  if (found == links_.end()) return nullptr;
  const Link& link = found->second;
  if (!link.connectedTaken || link.closedByGame || link.ended) return nullptr;
  return &link;
}

bool MachineEvents::open(Connection connection) const {
  std::lock_guard hold(lock_);
  return told(connection) != nullptr;
}

bool MachineEvents::closeByGame(Connection connection) {
  std::lock_guard hold(lock_);
  const auto found = links_.find(connection);
  // A connection that has ended but whose Disconnected still waits can be marked too, and take
  // then drops that event.
  if (found == links_.end() || found->second.closedByGame) return false;
  found->second.closedByGame = true;
  return true;
}

Duration MachineEvents::sinceHeard(Connection connection) const {
  std::lock_guard hold(lock_);
  const Link* link = told(connection);
  // A connection the game may not use reads as silent for the longest possible time, not as just
  // heard.
  return link ? Duration{Steady::now() - link->heardAt} : Duration::max();
}

Duration MachineEvents::sinceConnected(Connection connection) const {
  std::lock_guard hold(lock_);
  const Link* link = told(connection);
  return link ? Duration{Steady::now() - link->connectedAt} : Duration::max();
}

std::string MachineEvents::describe(Connection connection) const {
  std::lock_guard hold(lock_);
  if (const auto found = links_.find(connection); found != links_.end()) {
    return found->second.address;
  }
  const auto ended = endedAddresses_.find(connection);
  return ended == endedAddresses_.end() ? "?" : ended->second;
}

}  // namespace korva
