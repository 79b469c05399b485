// The host's network when browsers may join too: the machines on ENet over UDP and those on
// WebSocket over TCP as one network, each connection kept on the transport it came by.
#pragma once

#include <deque>
#include <memory>

#include "platform/enet/enet_network.h"
#include "platform/network.h"

namespace korva {

class HostNetwork final : public Network {
 public:
  // The stream side's connections are numbered from here on, ENet's below it as ENet numbers
  // them.
  static constexpr Connection kFirstStreamConnection = 1 << 16;

  // `stream` is the network that carries the browsers; `streamWakeHandle` a descriptor of its
  // that is readable while it has events waiting, so one wait watches both sides.
  HostNetwork(std::unique_ptr<EnetNetwork> datagrams, std::unique_ptr<Network> stream,
              int streamWakeHandle);

  std::uint16_t port() const { return datagrams_->port(); }

  bool poll(NetworkEvent& event) override;
  void send(Connection connection, NetworkChannel channel,
            std::span<const std::uint8_t> message) override;
  void disconnect(Connection connection) override;
  void flush() override;
  // Never spins: blocks in poll(2) on ENet's socket and the stream side's wake handle at once,
  // so a message on either ends the wait as it comes.
  void waitForTraffic(Duration longest) override;
  Duration sinceHeard(Connection connection) const override;
  Duration sinceConnected(Connection connection) const override;
  std::string describe(Connection connection) const override;
  NetworkTotals totals() const override;

 private:
  // The next event of either side, numbered as this network numbers it.
  bool take(NetworkEvent& event);
  static bool onStream(Connection connection) { return connection >= kFirstStreamConnection; }
  static Connection streamConnection(Connection connection) {
    return connection - kFirstStreamConnection;
  }

  std::unique_ptr<EnetNetwork> datagrams_;
  std::unique_ptr<Network> stream_;
  int streamWakeHandle_;
  // Events taken while waiting, handed out by the next polls.
  std::deque<NetworkEvent> waiting_;
  // Which side the next take looks at first, so a busy one cannot starve the other.
  bool streamFirst_ = false;
};

}  // namespace korva
