// The network on ENet over UDP: a host that machines connect to, or a machine that connects to
// one. The only code that sees ENet.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/network.h"

struct _ENetHost;
struct _ENetEvent;

namespace korva {

// ENet itself, started first and shut down last.
class EnetLibrary {
 public:
  // Throws std::runtime_error when ENet cannot start.
  EnetLibrary();
  ~EnetLibrary();
  EnetLibrary(const EnetLibrary&) = delete;
  EnetLibrary& operator=(const EnetLibrary&) = delete;
};

// How many connections a listening host holds at once, in all and from one address.
struct EnetCapacity {
  // Four machines are few; the rest of the slots are there so that connects nobody completes,
  // a cheap way to lock a lobby, cannot take every one of them.
  std::size_t connections = 64;
  std::size_t fromOneAddress = 16;
};

class EnetNetwork final : public Network {
 public:
  // ENet numbers a host's connections below this.
  static constexpr std::size_t kMostConnections = 4095;

  // Listens on `port` on every address (0: any free port). Throws std::runtime_error when the
  // port cannot be had.
  static std::unique_ptr<EnetNetwork> host(const EnetLibrary& library, std::uint16_t port,
                                           EnetCapacity capacity = {});
  // Starts connecting to `address`:`port`; the connection is number 0 and reports Connected,
  // or Disconnected when it cannot be made. Throws std::runtime_error for an unknown address.
  static std::unique_ptr<EnetNetwork> join(const EnetLibrary& library, const std::string& address,
                                           std::uint16_t port);
  // Says goodbye to every connection, waiting a moment for it to be heard.
  ~EnetNetwork() override;
  EnetNetwork(const EnetNetwork&) = delete;
  EnetNetwork& operator=(const EnetNetwork&) = delete;

  // The port this machine listens on.
  std::uint16_t port() const;
  // The UDP socket's descriptor, readable when a datagram has come, for a wait that watches
  // other things as well.
  int socketHandle() const;

  bool poll(NetworkEvent& event) override;
  void send(Connection connection, NetworkChannel channel,
            std::span<const std::uint8_t> message) override;
  void disconnect(Connection connection) override;
  void flush() override;
  void waitForTraffic(Duration longest) override;
  Duration sinceHeard(Connection connection) const override;
  Duration sinceConnected(Connection connection) const override;
  std::string describe(Connection connection) const override;
  NetworkTotals totals() const override;

  // What this side knows of each of ENet's peer slots, in ENet's milliseconds. ENet's own note
  // of the last arrival counts acknowledgements only, so every datagram is noted here as it
  // comes in.
  struct PeerNotes {
    std::uint32_t lastArrival = 0;
    std::uint32_t connectedAt = 0;
    // A connection a machine asked for and has not completed: since when, and which one.
    std::uint32_t halfOpenSince = 0;
    std::uint32_t halfOpenId = 0;
    // Whether anything has come from the machine since its connection was made: one that has
    // said nothing may give way to a newcomer from its address.
    bool spoke = false;
    // Reset to make room for a newcomer, which the game is still to be told.
    bool pushedOut = false;
  };

 private:
  EnetNetwork(_ENetHost* host, bool hosting);
  enum class Turn { Quiet, Told, Untold };
  // The connections pushed out for newcomers, as events for the game ahead of anything else.
  void tellPushedOut();
  // One turn of ENet's service: sends, receives, and takes at most one event, which is told
  // unless it concerns a connection this side is closing.
  Turn service(NetworkEvent& event, std::uint32_t timeoutMs);
  // Ends connections nothing has come from for long, and connects never completed.
  void clearTheGone();
  // Each peer's retries and keep-alives, once in each of ENet's milliseconds.
  void tendPeers(std::uint32_t now);
  // What an event of ENet's is to this side.
  Turn told(_ENetEvent& event, NetworkEvent& out);
  // Whether a datagram waits on the socket, without taking it.
  bool datagramWaiting() const;
  bool known(Connection connection) const;
  // The peer slot of a connection ENet knows: its number.
  static std::size_t slotOf(Connection connection) {
    return static_cast<std::size_t>(connection.number);
  }

  _ENetHost* host_;
  bool hosting_;
  std::vector<PeerNotes> notes_;
  // Events taken while waiting or found by this side, handed out by the next polls.
  std::deque<NetworkEvent> waiting_;
  // Connections this side ended: their closing is not news.
  std::set<Connection> closing_;
  // When the passes over every slot were last made, in ENet's milliseconds.
  std::optional<std::uint32_t> peersTended_;
  std::optional<std::uint32_t> goneLookedFor_;
};

}  // namespace korva
