// What the game may ask of a network: connections to other machines, each with an ordered and
// reliable channel and a fast one that may lose, and messages of a bounded size on both.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "platform/clock.h"

namespace korva {

// A connection as a network names it: the transport it came by, and its number there (small
// and never negative). A network of one transport names its connections on transport 0; the
// host's network, which joins several, names each by the place of its transport among them.
struct Connection {
  int transport = 0;
  int number = 0;
  friend auto operator<=>(const Connection&, const Connection&) = default;
};

enum class NetworkChannel {
  Control,  // every message arrives, once and in order
  Inputs,   // a message may be lost; none arrives after a newer one (on a real network)
};

// No message is larger; a larger one is never handed on, only marked as such.
inline constexpr std::size_t kLargestDatagram = 1024;

struct NetworkEvent {
  enum class Kind {
    Connected,     // a machine has connected to this one, or this one to the host
    Disconnected,  // a connection ended, or could not be made
    Received,
  };
  Kind kind = Kind::Received;
  Connection connection{};
  NetworkChannel channel = NetworkChannel::Control;
  // A received message: its first `size` bytes. `oversized` when it was too large to keep.
  std::size_t size = 0;
  bool oversized = false;
  std::array<std::uint8_t, kLargestDatagram> bytes{};

  std::span<const std::uint8_t> message() const { return std::span{bytes}.first(size); }
};

// Bytes and packets sent so far, as the network itself counts them (its own headers included).
struct NetworkTotals {
  std::uint64_t bytesSent = 0;
  std::uint64_t packetsSent = 0;
};

class Network {
 public:
  virtual ~Network() = default;
  // Never waits: the next event, if one is waiting.
  virtual bool poll(NetworkEvent& event) = 0;
  // Queues a message; a message larger than kLargestDatagram or for a closed connection is
  // dropped.
  virtual void send(Connection connection, NetworkChannel channel,
                    std::span<const std::uint8_t> message) = 0;
  // Ends a connection once what was queued for it has gone; no event follows for it.
  virtual void disconnect(Connection connection) = 0;
  // Sends what is queued now rather than at the next wait.
  virtual void flush() = 0;
  // Sends what is queued, then waits at most `longest` for traffic from another machine.
  virtual void waitForTraffic(Duration longest) = 0;
  // How long since anything at all last came from the connection: any datagram on either
  // channel, the network's own acknowledgements and keep-alives included, so a message held up
  // behind a retransmission does not make a link that still carries traffic look silent. A
  // connection the network does not know has been silent for Duration::max().
  virtual Duration sinceHeard(Connection connection) const = 0;
  // How long since the connection was made (its Connected event was taken), for a deadline on
  // what must come first on it. Duration::max() for a connection the network does not know.
  virtual Duration sinceConnected(Connection connection) const = 0;
  // The other machine's address, for messages: "192.0.2.7:25800".
  virtual std::string describe(Connection connection) const = 0;
  virtual NetworkTotals totals() const = 0;
};

}  // namespace korva
