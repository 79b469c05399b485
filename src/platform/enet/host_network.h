// The host's network: any number of transports joined as one network (ENet's machines over UDP
// and the browsers' over WebSocket, or more), each connection named by its transport and its
// number there, with one wait that watches every transport at once.
#pragma once

#include <deque>
#include <memory>
#include <vector>

#include "platform/network.h"

namespace korva {

// One way machines reach the host: its network, and a descriptor of its that is readable
// whenever it may have events waiting (ENet's socket, a web side's wake), so that one poll(2)
// watches them all.
struct Transport {
  std::unique_ptr<Network> network;
  int wakeHandle = -1;
};

class HostNetwork final : public Network {
 public:
  // Transport i's connections are named {i, their number there}.
  explicit HostNetwork(std::vector<Transport> transports);

  std::size_t transportCount() const { return transports_.size(); }

  bool poll(NetworkEvent& event) override;
  void send(Connection connection, NetworkChannel channel,
            std::span<const std::uint8_t> message) override;
  void disconnect(Connection connection) override;
  void flush() override;
  // Never spins: blocks in poll(2) on every transport's wake handle at once, so a message on
  // any of them ends the wait as it comes.
  void waitForTraffic(Duration longest) override;
  Duration sinceHeard(Connection connection) const override;
  Duration sinceConnected(Connection connection) const override;
  std::string describe(Connection connection) const override;
  NetworkTotals totals() const override;

 private:
  // The next event of any transport, named as this network names it.
  bool take(NetworkEvent& event);
  // The transport a connection came by, and its name there; none for a name of no transport.
  Network* transportOf(Connection connection) const;
  static Connection there(Connection connection) { return {0, connection.number}; }

  std::vector<Transport> transports_;
  // Events taken while waiting, handed out by the next polls.
  std::deque<NetworkEvent> waiting_;
  // The transport the next take looks at first, so a busy one cannot starve the others.
  std::size_t firstLook_ = 0;
};

}  // namespace korva
