// The ENet network on 127.0.0.1: what it says of when a connection was last heard from, with
// only ENet's own traffic on it, and of a machine that has gone.
#include "platform/enet/enet_network.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

namespace korva {
namespace {

using std::chrono::milliseconds;
using Steady = std::chrono::steady_clock;

class EnetLink : public ::testing::Test {
 protected:
  void SetUp() override {
    host_ = EnetNetwork::host(library_, 0);
    joiner_ = EnetNetwork::join(library_, "127.0.0.1", host_->port());
    const auto until = Steady::now() + std::chrono::seconds{5};
    while ((!hostSide_ || !joinerSide_) && Steady::now() < until) {
      take(*host_, hostSide_);
      take(*joiner_, joinerSide_);
      host_->waitForTraffic(milliseconds{5});
    }
    ASSERT_TRUE(hostSide_ && joinerSide_) << "the two never connected";
  }

  // Hands out every waiting event; notes a connection as it is made.
  static bool take(EnetNetwork& network, std::optional<Connection>& connection) {
    NetworkEvent event;
    bool disconnected = false;
    while (network.poll(event)) {
      if (event.kind == NetworkEvent::Kind::Connected) connection = event.connection;
      if (event.kind == NetworkEvent::Kind::Disconnected) disconnected = true;
    }
    return disconnected;
  }

  // Both sides look after their network for this long, sending no message of their own.
  void bothIdle(Duration span) {
    const auto until = Steady::now() + span;
    while (Steady::now() < until) {
      take(*host_, hostSide_);
      take(*joiner_, joinerSide_);
      host_->waitForTraffic(milliseconds{5});
      joiner_->waitForTraffic(milliseconds{5});
    }
  }

  EnetLibrary library_;
  std::unique_ptr<EnetNetwork> host_;
  std::unique_ptr<EnetNetwork> joiner_;
  std::optional<Connection> hostSide_;
  std::optional<Connection> joinerSide_;
};

TEST_F(EnetLink, ALinkWithNoMessagesIsStillHeardFromThroughItsKeepAlives) {
  EXPECT_LT(host_->sinceConnected(*hostSide_), std::chrono::seconds{1});
  bothIdle(milliseconds{1500});
  EXPECT_GE(host_->sinceConnected(*hostSide_), milliseconds{1500});
  // Nothing but ENet's own keep-alives and acknowledgements went either way.
  EXPECT_LT(host_->sinceHeard(*hostSide_), milliseconds{600});
  EXPECT_LT(joiner_->sinceHeard(*joinerSide_), milliseconds{600});
  EXPECT_EQ(host_->sinceHeard(Connection{0, hostSide_->number + 1}), Duration::max());
  EXPECT_EQ(host_->sinceConnected(Connection{0, -1}), Duration::max());
  // ENet alone is transport 0: a name on any other is none of its connections.
  EXPECT_EQ(host_->sinceHeard(Connection{1, hostSide_->number}), Duration::max());
}

TEST_F(EnetLink, AMachineThatGoesQuietIsSilentAndThenGone) {
  // The joiner stops looking after its network: nothing more comes from it.
  const auto quietFrom = Steady::now();
  bool gone = false;
  Duration heardBeforeGone{};
  while (!gone && Steady::now() - quietFrom < std::chrono::seconds{10}) {
    heardBeforeGone = host_->sinceHeard(*hostSide_);
    gone = take(*host_, hostSide_);
    host_->waitForTraffic(milliseconds{20});
  }
  ASSERT_TRUE(gone) << "the host never noticed the joiner had gone";
  const auto noticedAfter = Steady::now() - quietFrom;
  EXPECT_GE(heardBeforeGone, std::chrono::seconds{4});
  EXPECT_GE(noticedAfter, std::chrono::seconds{4});
  EXPECT_LT(noticedAfter, std::chrono::seconds{8});
  EXPECT_EQ(host_->sinceHeard(*hostSide_), Duration::max());
}

}  // namespace
}  // namespace korva
