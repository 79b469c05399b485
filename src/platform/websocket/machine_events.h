// What crosses from the server's thread to the game's: the machines' events in order behind a
// lock, with an eventfd readable while any wait, and what the game may ask of each connection.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <span>
#include <string>

#include "platform/network.h"

namespace korva {

class MachineEvents {
 public:
  // At most this many messages of one connection wait for the game; then its reading pauses
  // until the game has taken half of them. With at most kMostConnections machines, the events
  // waiting stay under a few megabytes whatever the machines send.
  static constexpr std::size_t kMostWaitingMessages = 64;

  // `resume` is called (on the game's thread, outside the lock) for a connection whose reading
  // paused and may go on. Throws std::runtime_error when no eventfd can be made.
  explicit MachineEvents(std::function<void(Connection)> resume);
  ~MachineEvents();
  MachineEvents(const MachineEvents&) = delete;
  MachineEvents& operator=(const MachineEvents&) = delete;

  int wakeHandle() const { return wake_; }
  // Events of every kind waiting, for a bound on what the server lets in.
  std::size_t waiting() const;

  // The server's side.
  void connected(Connection connection, std::string address);
  // False when the connection now has kMostWaitingMessages waiting: read no more from it.
  bool received(Connection connection, NetworkChannel channel,
                std::span<const std::uint8_t> message);
  void heard(Connection connection);
  void disconnected(Connection connection);

  // The game's side.
  bool take(NetworkEvent& event);
  // Whether the game may still send on the connection.
  bool open(Connection connection) const;
  // The game ends the connection: none of its events is told from now on. False when it was
  // not open.
  bool closeByGame(Connection connection);
  Duration sinceHeard(Connection connection) const;
  Duration sinceConnected(Connection connection) const;
  std::string describe(Connection connection) const;

 private:
  using Steady = std::chrono::steady_clock;
  struct Link {
    std::string address;
    Steady::time_point heardAt;
    Steady::time_point connectedAt;
    bool connectedTaken = false;
    bool closedByGame = false;
    bool ended = false;
    bool paused = false;
    std::size_t waitingMessages = 0;
  };
  void push(const NetworkEvent& event);
  const Link* told(Connection connection) const;

  mutable std::mutex lock_;
  std::deque<NetworkEvent> events_;
  // Every connection from its Connected until the game has taken its Disconnected.
  std::map<Connection, Link> links_;
  // The addresses of the last connections that ended, for the game's messages about them.
  static constexpr std::size_t kAddressesKept = 256;
  std::map<Connection, std::string> endedAddresses_;
  std::function<void(Connection)> resume_;
  int wake_ = -1;
};

}  // namespace korva
