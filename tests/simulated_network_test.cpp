// The stand-in network's account of when a connection was last heard from: every datagram that
// arrives counts, a sure message held behind a retransmission included.
#include "support/simulated_network.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "support/virtual_world.h"

namespace korva {
namespace {

using std::chrono::milliseconds;

constexpr Instant at(long ms) {
  return Instant{} + milliseconds{ms};
}

struct Observed {
  Duration heard{};
  Duration connected{};
};

// A host and a joiner that do nothing but sleep while the test sends and looks at set moments.
class SimulatedLink : public ::testing::Test {
 protected:
  SimulatedLink() {
    const auto idle = [this] { world_.sleepUntil(at(5000)); };
    host_ = &network_.endpoint(world_.add(idle), "host:25800");
    joiner_ = &network_.endpoint(world_.add(idle), "joiner:40000");
    network_.join(*joiner_, *host_);
  }

  void look(long ms, Observed& seen) {
    world_.at(at(ms), [this, &seen] {
      seen = {host_->sinceHeard(Connection{}), host_->sinceConnected(Connection{})};
    });
  }
  void sendAt(long ms, NetworkChannel channel) {
    world_.at(at(ms), [this, channel] {
      const std::array<std::uint8_t, 3> message{1, 2, 3};
      joiner_->send(Connection{}, channel, message);
    });
  }

  VirtualWorld world_;
  SimulatedNetwork network_{world_, 5, LinkConditions{0, 0, milliseconds{50}, milliseconds{50}}};
  SimulatedEndpoint* host_ = nullptr;
  SimulatedEndpoint* joiner_ = nullptr;
};

TEST_F(SimulatedLink, EachArrivalCountsFromTheMomentItComes) {
  Observed beforeConnect, afterConnect, afterMessage, later;
  look(40, beforeConnect);
  look(60, afterConnect);
  sendAt(100, NetworkChannel::Inputs);
  look(170, afterMessage);
  look(900, later);
  ASSERT_TRUE(world_.run(at(10000)));
  EXPECT_EQ(beforeConnect.heard, Duration::max());
  EXPECT_EQ(beforeConnect.connected, Duration::max());
  EXPECT_EQ(afterConnect.heard, milliseconds{10});
  EXPECT_EQ(afterConnect.connected, milliseconds{10});
  EXPECT_EQ(afterMessage.heard, milliseconds{20});
  EXPECT_EQ(afterMessage.connected, milliseconds{120});
  EXPECT_EQ(later.heard, milliseconds{750});
}

TEST_F(SimulatedLink, ASureMessageHeldBehindALostOneHasStillArrived) {
  // The first sure message is all but surely lost many times over; the second, sent after it,
  // gets through at once but cannot be handed on before the first.
  world_.at(at(100), [this] {
    network_.setConditions(LinkConditions{0.999, 0, milliseconds{50}, milliseconds{50}});
  });
  sendAt(100, NetworkChannel::Control);
  world_.at(at(110), [this] {
    network_.setConditions(LinkConditions{0, 0, milliseconds{50}, milliseconds{50}});
  });
  sendAt(110, NetworkChannel::Control);
  Observed seen;
  look(170, seen);
  int messagesHandedOn = 0;
  world_.at(at(170), [this, &messagesHandedOn] {
    NetworkEvent event;
    while (host_->poll(event)) {
      if (event.kind == NetworkEvent::Kind::Received) ++messagesHandedOn;
    }
  });
  ASSERT_TRUE(world_.run(at(10000)));
  EXPECT_EQ(messagesHandedOn, 0);
  EXPECT_EQ(seen.heard, milliseconds{10});
}

TEST_F(SimulatedLink, ASilencedMachineIsNeverHeardFromAgain) {
  Observed seen;
  world_.at(at(200), [this] { network_.silence(*joiner_); });
  sendAt(300, NetworkChannel::Inputs);
  sendAt(400, NetworkChannel::Control);
  look(1000, seen);
  ASSERT_TRUE(world_.run(at(10000)));
  EXPECT_EQ(seen.heard, milliseconds{950});
}

}  // namespace
}  // namespace korva
