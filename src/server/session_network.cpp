// A session's connections on the server's network.
#include "server/session_network.h"

#include <utility>

namespace korva {

void SessionNetwork::adopt(Connection connection) {
  owned_.insert(connection);
}

bool SessionNetwork::deliver(const NetworkEvent& event) {
  if (!owns(event.connection)) return true;
  if (event.kind == NetworkEvent::Kind::Disconnected) {
    owned_.erase(event.connection);
  } else if (events_.size() >= kMostWaitingEvents) {
    return false;
  }
  events_.push_back(event);
  return true;
}

std::vector<Connection> SessionNetwork::takeReleased() {
  return std::exchange(released_, {});
}

bool SessionNetwork::poll(NetworkEvent& event) {
  if (events_.empty()) return false;
  event = events_.front();
  events_.pop_front();
  return true;
}

void SessionNetwork::send(Connection connection, NetworkChannel channel,
                          std::span<const std::uint8_t> message) {
  if (!owns(connection)) return;
  shared_.send(connection, channel, message);
  totals_.bytesSent += message.size();
  ++totals_.packetsSent;
}

void SessionNetwork::disconnect(Connection connection) {
  if (owned_.erase(connection) == 0) return;
  shared_.disconnect(connection);
  released_.push_back(connection);
}

Duration SessionNetwork::sinceHeard(Connection connection) const {
  return owns(connection) ? shared_.sinceHeard(connection) : Duration::max();
}

Duration SessionNetwork::sinceConnected(Connection connection) const {
  return owns(connection) ? shared_.sinceConnected(connection) : Duration::max();
}

std::string SessionNetwork::describe(Connection connection) const {
  return shared_.describe(connection);
}

}  // namespace korva
