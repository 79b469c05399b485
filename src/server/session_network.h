// One session's view of the server's one network: the connections the server has handed the
// session, their events as the server passes them on, and sends, ends and questions passed
// through for those connections only. A session's host side plays on it as a host plays on the
// network it listens on.
#pragma once

#include <cstddef>
#include <deque>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/network.h"

namespace korva {

class SessionNetwork final : public Network {
 public:
  // The events that wait for the session at most: the server takes no more from the network
  // for a session than it can hold, and ends a connection that would make it hold more.
  static constexpr std::size_t kMostWaitingEvents = 1024;

  explicit SessionNetwork(Network& shared) : shared_(shared) {}

  // The connection is the session's from now on: its Connected event comes first.
  void adopt(Connection connection);
  bool owns(Connection connection) const { return owned_.count(connection) != 0; }
  // An event of one of the session's connections, for its next poll. A Disconnected one ends
  // the connection's place in the session. False when the session holds too many already.
  bool deliver(const NetworkEvent& event);
  // The connections the session ended itself since the last call: the server forgets them.
  std::vector<Connection> takeReleased();
  // Whether the session asked for what it queued to go out now.
  bool takeFlushWanted() { return std::exchange(flushWanted_, false); }
  std::size_t connections() const { return owned_.size(); }

  bool poll(NetworkEvent& event) override;
  void send(Connection connection, NetworkChannel channel,
            std::span<const std::uint8_t> message) override;
  void disconnect(Connection connection) override;
  // The server sends what every session queued once it has served them all.
  void flush() override { flushWanted_ = true; }
  // A session never waits on the network itself: the server waits for all of them.
  void waitForTraffic(Duration) override {}
  Duration sinceHeard(Connection connection) const override;
  Duration sinceConnected(Connection connection) const override;
  std::string describe(Connection connection) const override;
  // What this session sent: the messages' bytes and their number (the transports' own headers
  // are the server's to count).
  NetworkTotals totals() const override { return totals_; }

 private:
  Network& shared_;
  std::set<Connection> owned_;
  std::deque<NetworkEvent> events_;
  std::vector<Connection> released_;
  NetworkTotals totals_;
  bool flushWanted_ = false;
};

}  // namespace korva
