// A stand-in for the network between the machines of a virtual world, as bad as a test asks:
// the fast channel loses, duplicates and reorders messages and every message is delayed with
// jitter; the sure channel delivers everything once and in order, a lost message arriving late
// instead, as a retransmission would. Machines can also leave, or go silent without a word.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <queue>
#include <set>
#include <string>
#include <vector>

#include "platform/network.h"
#include "platform/random_generator.h"
#include "support/virtual_world.h"

namespace korva {

struct LinkConditions {
  double loss = 0;         // of each message: lost on the fast channel, late on the sure one
  double duplication = 0;  // of each message on the fast channel: it comes twice
  Duration leastDelay{};
  Duration mostDelay{};
};

// What a real network adds to each message on the way: a UDP and IP header and ENet's own,
// counted in the totals so the stand-in's bandwidth compares with the real one.
inline constexpr std::size_t kModelledPacketOverhead = 28 + 12;

class SimulatedNetwork;

class SimulatedEndpoint final : public Network {
 public:
  SimulatedEndpoint(SimulatedNetwork& network, VirtualWorld::Machine owner, std::string address);

  bool poll(NetworkEvent& event) override;
  void send(Connection connection, NetworkChannel channel,
            std::span<const std::uint8_t> message) override;
  void disconnect(Connection connection) override;
  void flush() override {}
  void waitForTraffic(Duration longest) override;
  Duration sinceHeard(Connection connection) const override;
  Duration sinceConnected(Connection connection) const override;
  std::string describe(Connection connection) const override;
  NetworkTotals totals() const override { return totals_; }
  // Where the endpoint is, as the other ends describe it: "household:40001".
  void setAddress(std::string address) { address_ = std::move(address); }

 private:
  friend class SimulatedNetwork;
  struct Peer {
    SimulatedEndpoint* other = nullptr;
    Connection there{};  // this connection's number at the other end
    bool open = true;
    Instant lastSure{};  // when the last sure message on it arrives
    // When datagrams from the other end come in, whether or not their message can be handed
    // on yet: a sure message held behind a retransmission has still arrived.
    std::set<Instant> arrivals;
    std::optional<Instant> connectedAt;
  };
  struct Pending {
    Instant at;
    std::uint64_t order;
    std::shared_ptr<NetworkEvent> event;
    bool operator>(const Pending& other) const {
      return at != other.at ? at > other.at : order > other.order;
    }
  };
  void deliver(Instant at, std::shared_ptr<NetworkEvent> event);
  // A datagram from the other end of `connection` comes in at `at`.
  void arrives(Connection connection, Instant at);
  Connection connectTo(SimulatedEndpoint& other, Connection there);

  SimulatedNetwork& network_;
  VirtualWorld::Machine owner_;
  std::string address_;
  std::map<Connection, Peer> peers_;
  int nextConnection_ = 0;
  std::priority_queue<Pending, std::vector<Pending>, std::greater<Pending>> pending_;
  bool silent_ = false;
  Instant stalledUntil_{};
  Instant mutedUntil_{};
  bool stallKeepsFast_ = false;
  NetworkTotals totals_;
};

class SimulatedNetwork {
 public:
  SimulatedNetwork(VirtualWorld& world, std::uint64_t seed, LinkConditions conditions = {});

  SimulatedEndpoint& endpoint(VirtualWorld::Machine owner, std::string address);
  // `joiner` starts connecting to `host` now: both hear of it after a delay.
  void join(SimulatedEndpoint& joiner, SimulatedEndpoint& host);
  // The endpoint goes silent: nothing it sends arrives, nothing reaches it, and nobody is told.
  void silence(SimulatedEndpoint& endpoint);
  // For `length` from now, what the endpoint sends still arrives as datagrams, the transport's
  // sign of life, but no message of it is handed on: those on the fast channel are lost, those on
  // the sure channel are held until the stall is over, as behind a message retransmitted late.
  void stall(SimulatedEndpoint& endpoint, Duration length);
  // The same for the sure channel only: the fast one goes on as before.
  void holdSure(SimulatedEndpoint& endpoint, Duration length);
  // For `length` from now, nothing the endpoint sends arrives at all: those on the fast channel
  // are lost, those on the sure channel come once it is over, as retransmitted.
  void mute(SimulatedEndpoint& endpoint, Duration length);
  void setConditions(LinkConditions conditions) { conditions_ = conditions; }

 private:
  friend class SimulatedEndpoint;
  Duration delay();
  bool chance(double probability) { return generator_.nextUnit() < probability; }

  VirtualWorld& world_;
  RandomGenerator generator_;
  LinkConditions conditions_;
  std::uint64_t order_ = 0;
  std::vector<std::unique_ptr<SimulatedEndpoint>> endpoints_;
};

}  // namespace korva
