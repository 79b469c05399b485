// Transports joined as one network: connections routed by their transport, one wait for all.
#include "platform/enet/host_network.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <utility>

namespace korva {

HostNetwork::HostNetwork(std::vector<Transport> transports) : transports_(std::move(transports)) {}

Network* HostNetwork::transportOf(Connection connection) const {
  if (connection.transport < 0 ||
      static_cast<std::size_t>(connection.transport) >= transports_.size()) {
    return nullptr;
  }
  return transports_[static_cast<std::size_t>(connection.transport)].network.get();
}

bool HostNetwork::take(NetworkEvent& event) {
  const std::size_t count = transports_.size();
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t at = (firstLook_ + i) % count;
    if (!transports_[at].network->poll(event)) continue;
    event.connection.transport = static_cast<int>(at);
    firstLook_ = (at + 1) % count;
    return true;
  }
  return false;
}

bool HostNetwork::poll(NetworkEvent& event) {
  if (!waiting_.empty()) {
    event = waiting_.front();
    waiting_.pop_front();
    return true;
  }
  return take(event);
}

void HostNetwork::send(Connection connection, NetworkChannel channel,
                       std::span<const std::uint8_t> message) {
  if (Network* transport = transportOf(connection)) {
    transport->send(there(connection), channel, message);
  }
}

void HostNetwork::disconnect(Connection connection) {
  if (Network* transport = transportOf(connection)) transport->disconnect(there(connection));
}

void HostNetwork::flush() {
  for (const Transport& transport : transports_) transport.network->flush();
}

void HostNetwork::waitForTraffic(Duration longest) {
  if (!waiting_.empty()) return;
  flush();
  using Steady = std::chrono::steady_clock;
  const auto until = Steady::now() + std::min(longest, Duration{std::chrono::seconds{1}});
  std::vector<pollfd> watched;
  for (const Transport& transport : transports_) {
    watched.push_back(pollfd{transport.wakeHandle, POLLIN, 0});
  }
  for (;;) {
    // What has come already is taken first: a datagram that only acknowledges, or a wake with
    // nothing behind it, ends the wait below but is no event, so the wait goes on.
    NetworkEvent event;
    if (take(event)) {
      waiting_.push_back(event);
      return;
    }
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Steady::now());
    if (left.count() <= 0) return;
    // A timeout comes back round to the take above, which gives each transport its turn (ENet's
    // retries and keep-alives among them) before the wait ends.
    if (::poll(watched.data(), watched.size(), static_cast<int>(left.count())) < 0 &&
        errno != EINTR) {
      return;
    }
  }
}

Duration HostNetwork::sinceHeard(Connection connection) const {
  const Network* transport = transportOf(connection);
  return transport == nullptr ? Duration::max() : transport->sinceHeard(there(connection));
}

Duration HostNetwork::sinceConnected(Connection connection) const {
  const Network* transport = transportOf(connection);
  return transport == nullptr ? Duration::max() : transport->sinceConnected(there(connection));
}

std::string HostNetwork::describe(Connection connection) const {
  const Network* transport = transportOf(connection);
  return transport == nullptr ? "?" : transport->describe(there(connection));
}

NetworkTotals HostNetwork::totals() const {
  NetworkTotals all;
  for (const Transport& transport : transports_) {
    const NetworkTotals one = transport.network->totals();
    all.bytesSent += one.bytesSent;
    all.packetsSent += one.packetsSent;
  }
  return all;
}

}  // namespace korva
