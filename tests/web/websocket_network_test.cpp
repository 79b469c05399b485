// A joining page's network on a scripted socket and a scripted wait: the channel byte in front
// of every message both ways, what the host may not send, the close told once, and waits that
// end at the first message.
#include "platform/web/websocket_network.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace korva {
namespace {

// The host, the page's one connection, and a name no connection has.
constexpr Connection kHost{};
constexpr Connection kNobody{0, 1};

using std::chrono::milliseconds;
using Bytes = std::vector<std::uint8_t>;

struct SocketLog {
  std::vector<Bytes> sent;
  int closes = 0;
  bool refusesToSend = false;
};

class ScriptedSocket final : public WebSocket {
 public:
  explicit ScriptedSocket(SocketLog& log) : log_(log) {}
  bool send(std::span<const std::uint8_t> message) override {
    if (log_.refusesToSend) return false;
    log_.sent.emplace_back(message.begin(), message.end());
    return true;
  }
  void close() override { ++log_.closes; }

 private:
  SocketLog& log_;
};

// Time moves only when the network waits; `during` is what the browser does in the next wait.
class ScriptedWait final : public PageWait {
 public:
  Instant now() override { return now_; }
  void yieldUntil(std::optional<Instant> deadline) override {
    deadlines.push_back(deadline);
    if (during) {
      now_ += milliseconds{1};
      auto happening = std::move(during);
      during = nullptr;
      happening();
      return;
    }
    if (deadline) now_ = *deadline;
  }
  void pass(Duration time) { now_ += time; }

  std::vector<std::optional<Instant>> deadlines;
  std::function<void()> during;

 private:
  Instant now_{milliseconds{5000}};
};

class WebSocketNetworkTest : public ::testing::Test {
 protected:
  WebSocketNetworkTest()
      : network("192.0.2.7:25800", wait, [this](WebSocketEvents& told) {
          events = &told;
          return std::make_unique<ScriptedSocket>(log);
        }) {}

  std::vector<NetworkEvent> pollAll() {
    std::vector<NetworkEvent> taken;
    NetworkEvent event;
    while (network.poll(event)) taken.push_back(event);
    return taken;
  }
  void openAndTake() {
    events->opened();
    const auto taken = pollAll();
    ASSERT_EQ(taken.size(), 1U);
    EXPECT_EQ(taken[0].kind, NetworkEvent::Kind::Connected);
    EXPECT_EQ(taken[0].connection, kHost);
  }

  SocketLog log;
  ScriptedWait wait;
  WebSocketEvents* events = nullptr;
  WebSocketNetwork network;
};

TEST(WebSocketAddress, IsThePlayPathOverTheSchemeThePageAllows) {
  EXPECT_EQ(webSocketAddress("192.0.2.7", 25800, false), "ws://192.0.2.7:25800/play");
  EXPECT_EQ(webSocketAddress("korva.example", 443, true), "wss://korva.example:443/play");
}

TEST_F(WebSocketNetworkTest, EachMessageGoesOutBehindItsChannelAndIsCountedWithItsFrame) {
  openAndTake();
  network.send(kHost, NetworkChannel::Control, Bytes{7, 8, 9});
  network.send(kHost, NetworkChannel::Inputs, Bytes{1});
  network.send(kHost, NetworkChannel::Inputs, Bytes(200, 3));
  ASSERT_EQ(log.sent.size(), 3U);
  EXPECT_EQ(log.sent[0], (Bytes{0, 7, 8, 9}));
  EXPECT_EQ(log.sent[1], (Bytes{1, 1}));
  EXPECT_EQ(log.sent[2].size(), 201U);
  EXPECT_EQ(log.sent[2][0], 1);
  // A browser's frame: 2 bytes of header (4 with a length of 126 or more) and a 4-byte mask.
  EXPECT_EQ(network.totals().packetsSent, 3U);
  EXPECT_EQ(network.totals().bytesSent, (6U + 4) + (6U + 2) + (8U + 201));
}

TEST_F(WebSocketNetworkTest, SendsThatCannotGoAreDroppedUncounted) {
  network.send(kHost, NetworkChannel::Control, Bytes{1});  // not open yet
  openAndTake();
  network.send(kNobody, NetworkChannel::Control, Bytes{1});  // no such connection
  network.send(kHost, NetworkChannel::Control, Bytes(kLargestDatagram + 1, 0));
  log.refusesToSend = true;
  network.send(kHost, NetworkChannel::Control, Bytes{1});
  log.refusesToSend = false;
  network.disconnect(kHost);
  network.send(kHost, NetworkChannel::Control, Bytes{1});
  EXPECT_TRUE(log.sent.empty());
  EXPECT_EQ(network.totals().packetsSent, 0U);
  network.send(kHost, NetworkChannel::Control, Bytes(kLargestDatagram, 0));
  EXPECT_TRUE(log.sent.empty());
}

TEST_F(WebSocketNetworkTest, MessagesArriveOnTheirChannelWithTheirBytes) {
  openAndTake();
  events->received(Bytes{0, 4, 5}, false);
  events->received(Bytes{1}, false);
  Bytes largest(kLargestDatagram + 1, 6);
  largest[0] = 1;
  events->received(largest, false);
  events->received(Bytes(kLargestDatagram + 2, 0), false);
  const auto taken = pollAll();
  ASSERT_EQ(taken.size(), 4U);
  EXPECT_EQ(taken[0].channel, NetworkChannel::Control);
  EXPECT_EQ(Bytes(taken[0].message().begin(), taken[0].message().end()), (Bytes{4, 5}));
  EXPECT_EQ(taken[1].channel, NetworkChannel::Inputs);
  EXPECT_EQ(taken[1].size, 0U);
  EXPECT_EQ(taken[2].size, kLargestDatagram);
  EXPECT_FALSE(taken[2].oversized);
  EXPECT_TRUE(taken[3].oversized);
  EXPECT_EQ(taken[3].size, 0U);
  EXPECT_EQ(log.closes, 0);
}

TEST_F(WebSocketNetworkTest, WhatNoHostSendsClosesTheConnection) {
  struct Case {
    const char* what;
    Bytes message;
    bool text;
  };
  for (const Case& c : {Case{"a text message", {0, 1}, true}, Case{"an empty message", {}, false},
                        Case{"channel 2", {2, 1}, false}, Case{"channel 255", {255}, false}}) {
    SCOPED_TRACE(c.what);
    SocketLog caseLog;
    WebSocketEvents* told = nullptr;
    WebSocketNetwork fresh("h:1", wait, [&](WebSocketEvents& e) {
      told = &e;
      return std::make_unique<ScriptedSocket>(caseLog);
    });
    told->opened();
    told->received(c.message, c.text);
    told->received(Bytes{0, 1}, false);  // nothing after it counts
    told->closed();
    std::vector<NetworkEvent::Kind> kinds;
    NetworkEvent event;
    while (fresh.poll(event)) kinds.push_back(event.kind);
    EXPECT_EQ(kinds,
              (std::vector{NetworkEvent::Kind::Connected, NetworkEvent::Kind::Disconnected}));
    EXPECT_EQ(caseLog.closes, 1);
    EXPECT_EQ(fresh.sinceHeard(kHost), Duration::max());
  }
}

TEST_F(WebSocketNetworkTest, AConnectionNeverMadeOrEndedIsToldOnce) {
  events->closed();  // refused: the browser's error comes with a close
  events->closed();
  events->opened();  // too late to count
  const auto taken = pollAll();
  ASSERT_EQ(taken.size(), 1U);
  EXPECT_EQ(taken[0].kind, NetworkEvent::Kind::Disconnected);
  EXPECT_EQ(taken[0].connection, kHost);
}

TEST_F(WebSocketNetworkTest, EndingItHereClosesTheSocketAndTellsNothingMore) {
  openAndTake();
  events->received(Bytes{0, 1}, false);
  network.disconnect(kHost);
  events->received(Bytes{0, 1}, false);
  events->closed();
  EXPECT_TRUE(pollAll().empty());
  EXPECT_EQ(log.closes, 1);
}

TEST_F(WebSocketNetworkTest, SilenceIsCountedFromTheLastMessage) {
  EXPECT_EQ(network.sinceHeard(kHost), Duration::max());
  EXPECT_EQ(network.sinceConnected(kHost), Duration::max());
  events->opened();
  wait.pass(milliseconds{30});
  EXPECT_EQ(network.sinceHeard(kHost), milliseconds{30});
  // Connected counts from when the game took the event.
  EXPECT_EQ(network.sinceConnected(kHost), Duration::max());
  pollAll();
  wait.pass(milliseconds{10});
  events->received(Bytes{1, 9}, false);
  wait.pass(milliseconds{4});
  EXPECT_EQ(network.sinceHeard(kHost), milliseconds{4});
  EXPECT_EQ(network.sinceConnected(kHost), milliseconds{14});
  EXPECT_EQ(network.sinceHeard(kNobody), Duration::max());
  EXPECT_EQ(network.describe(kHost), "192.0.2.7:25800");
}

TEST_F(WebSocketNetworkTest, AWaitEndsAtTheFirstMessageOrItsDeadline) {
  openAndTake();
  const Instant start = wait.now();
  network.waitForTraffic(milliseconds{20});
  ASSERT_EQ(wait.deadlines.size(), 1U);
  EXPECT_EQ(wait.deadlines[0], start + milliseconds{20});

  wait.during = [this] { events->received(Bytes{0, 3}, false); };
  network.waitForTraffic(milliseconds{20});
  EXPECT_EQ(wait.deadlines.size(), 2U);
  // With a message waiting, there is nothing to wait for.
  network.waitForTraffic(milliseconds{20});
  EXPECT_EQ(wait.deadlines.size(), 2U);
  EXPECT_EQ(pollAll().size(), 1U);
}

}  // namespace
}  // namespace korva
