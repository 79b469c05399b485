// Two transports as one network: connections routed by their number, one wait for both.
#include "platform/enet/host_network.h"

#include <poll.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <utility>

namespace korva {

HostNetwork::HostNetwork(std::unique_ptr<EnetNetwork> datagrams, std::unique_ptr<Network> stream,
                         int streamWakeHandle)
    : datagrams_(std::move(datagrams)),
      stream_(std::move(stream)),
      streamWakeHandle_(streamWakeHandle) {}

bool HostNetwork::take(NetworkEvent& event) {
  const auto fromStream = [&] {
    if (!stream_->poll(event)) return false;
    event.connection += kFirstStreamConnection;
    return true;
  };
  const auto fromDatagrams = [&] { return datagrams_->poll(event); };
  streamFirst_ = !streamFirst_;
  return streamFirst_ ? fromStream() || fromDatagrams() : fromDatagrams() || fromStream();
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
  if (onStream(connection)) {
    stream_->send(streamConnection(connection), channel, message);
  } else {
    datagrams_->send(connection, channel, message);
  }
}

void HostNetwork::disconnect(Connection connection) {
  if (onStream(connection)) {
    stream_->disconnect(streamConnection(connection));
  } else {
    datagrams_->disconnect(connection);
  }
}

void HostNetwork::flush() {
  datagrams_->flush();
  stream_->flush();
}

void HostNetwork::waitForTraffic(Duration longest) {
  if (!waiting_.empty()) return;
  flush();
  using Steady = std::chrono::steady_clock;
  const auto until = Steady::now() + std::min(longest, Duration{std::chrono::seconds{1}});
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
    std::array<pollfd, 2> watched{pollfd{datagrams_->socketHandle(), POLLIN, 0},
                                  pollfd{streamWakeHandle_, POLLIN, 0}};
    // A timeout comes back round to the take above, which gives ENet its turn (its retries,
    // its keep-alives) before the wait ends.
    if (::poll(watched.data(), watched.size(), static_cast<int>(left.count())) < 0 &&
        errno != EINTR) {
      return;
    }
  }
}

Duration HostNetwork::sinceHeard(Connection connection) const {
  return onStream(connection) ? stream_->sinceHeard(streamConnection(connection))
                              : datagrams_->sinceHeard(connection);
}

Duration HostNetwork::sinceConnected(Connection connection) const {
  return onStream(connection) ? stream_->sinceConnected(streamConnection(connection))
                              : datagrams_->sinceConnected(connection);
}

std::string HostNetwork::describe(Connection connection) const {
  return onStream(connection) ? stream_->describe(streamConnection(connection))
                              : datagrams_->describe(connection);
}

NetworkTotals HostNetwork::totals() const {
  const NetworkTotals a = datagrams_->totals();
  const NetworkTotals b = stream_->totals();
  return {a.bytesSent + b.bytesSent, a.packetsSent + b.packetsSent};
}

}  // namespace korva
