// The host's network of three transports: ENet on 127.0.0.1 beside two stand-ins for stream
// sides (the browsers' WebSocket, and one more) that are woken through an eventfd, as the real
// one is. Each connection is named by its transport and its number there, its events and sends
// stay on its own transport, and one wait ends as soon as any transport has something.
#include "platform/enet/host_network.h"

#include <gtest/gtest.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <ctime>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/enet/enet_network.h"

namespace korva {
namespace {

using std::chrono::milliseconds;
using Steady = std::chrono::steady_clock;

// The browsers' side as the host sees it: events put in from any thread, an eventfd readable
// while some wait, and a note of everything asked of it.
class StandInStream final : public Network {
 public:
  StandInStream() : wake_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}
  ~StandInStream() override { close(wake_); }
  int wakeHandle() const { return wake_; }

  void bring(const NetworkEvent& event) {
    std::lock_guard lock{mutex_};
    events_.push_back(event);
    const std::uint64_t one = 1;
    ASSERT_EQ(write(wake_, &one, sizeof one), static_cast<ssize_t>(sizeof one));
  }

  bool poll(NetworkEvent& event) override {
    std::lock_guard lock{mutex_};
    if (events_.empty()) return false;
    event = events_.front();
    events_.pop_front();
    if (events_.empty()) {
      std::uint64_t count = 0;
      [[maybe_unused]] const auto read = ::read(wake_, &count, sizeof count);
    }
    return true;
  }
  void send(Connection connection, NetworkChannel channel,
            std::span<const std::uint8_t> message) override {
    sent.push_back({connection, channel, {message.begin(), message.end()}});
  }
  void disconnect(Connection connection) override { closed.push_back(connection); }
  void flush() override { ++flushes; }
  void waitForTraffic(Duration) override { ADD_FAILURE() << "the host's wait waited on a side"; }
  Duration sinceHeard(Connection connection) const override {
    return milliseconds{100 + connection.number + heardOffset};
  }
  Duration sinceConnected(Connection connection) const override {
    return milliseconds{200 + connection.number};
  }
  std::string describe(Connection connection) const override {
    return address + ":" + std::to_string(connection.number);
  }
  NetworkTotals totals() const override { return {1000, 10}; }

  // What tells this stand-in from another.
  std::string address = "198.51.100.1";
  int heardOffset = 0;

  struct Sent {
    Connection connection;
    NetworkChannel channel;
    std::vector<std::uint8_t> bytes;
  };
  std::vector<Sent> sent;
  std::vector<Connection> closed;
  int flushes = 0;

 private:
  int wake_;
  std::mutex mutex_;
  std::deque<NetworkEvent> events_;
};

// A connection as a transport names its own.
Connection numbered(int number) {
  return Connection{0, number};
}

NetworkEvent received(Connection connection, std::vector<std::uint8_t> bytes) {
  NetworkEvent event;
  event.kind = NetworkEvent::Kind::Received;
  event.connection = connection;
  event.size = bytes.size();
  std::copy(bytes.begin(), bytes.end(), event.bytes.begin());
  return event;
}

std::chrono::nanoseconds threadCpuTime() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return std::chrono::seconds{now.tv_sec} + std::chrono::nanoseconds{now.tv_nsec};
}

class HostOfThreeTransports : public ::testing::Test {
 protected:
  void SetUp() override {
    std::vector<Transport> transports;
    auto datagrams = EnetNetwork::host(library_, 0);
    const std::uint16_t port = datagrams->port();
    const int datagramWake = datagrams->socketHandle();
    transports.push_back({std::move(datagrams), datagramWake});
    for (StandInStream*& stream : {std::ref(stream_), std::ref(otherStream_)}) {
      auto made = std::make_unique<StandInStream>();
      stream = made.get();
      const int wake = made->wakeHandle();
      transports.push_back({std::move(made), wake});
    }
    otherStream_->address = "203.0.113.9";
    otherStream_->heardOffset = 50;
    host_ = std::make_unique<HostNetwork>(std::move(transports));
    joiner_ = EnetNetwork::join(library_, "127.0.0.1", port);
    const auto until = Steady::now() + std::chrono::seconds{5};
    while ((!atHost_ || !atJoiner_) && Steady::now() < until) {
      NetworkEvent event;
      while (host_->poll(event)) {
        if (event.kind == NetworkEvent::Kind::Connected) atHost_ = event.connection;
      }
      while (joiner_->poll(event)) {
        if (event.kind == NetworkEvent::Kind::Connected) atJoiner_ = event.connection;
      }
      host_->waitForTraffic(milliseconds{5});
    }
    ASSERT_TRUE(atHost_ && atJoiner_) << "the ENet joiner never connected";
  }

  // The host's next event other than ENet's own news, waiting for it at most `longest`.
  std::optional<NetworkEvent> nextAtHost(Duration longest) {
    const auto until = Steady::now() + longest;
    NetworkEvent event;
    while (!host_->poll(event)) {
      if (Steady::now() >= until) return std::nullopt;
      host_->waitForTraffic(std::chrono::duration_cast<Duration>(until - Steady::now()));
    }
    return event;
  }

  EnetLibrary library_;
  StandInStream* stream_ = nullptr;       // transport 1
  StandInStream* otherStream_ = nullptr;  // transport 2
  std::unique_ptr<HostNetwork> host_;
  std::unique_ptr<EnetNetwork> joiner_;
  std::optional<Connection> atHost_;
  std::optional<Connection> atJoiner_;
};

TEST_F(HostOfThreeTransports, EachConnectionIsNamedByItsTransportAndKeepsToIt) {
  ASSERT_EQ(host_->transportCount(), 3U);
  EXPECT_EQ(atHost_->transport, 0);

  // Two stream sides each bring a connection they both number 3: the host names them apart.
  NetworkEvent connected;
  connected.kind = NetworkEvent::Kind::Connected;
  connected.connection = numbered(3);
  stream_->bring(connected);
  stream_->bring(received(numbered(3), {7, 8, 9}));
  otherStream_->bring(connected);
  otherStream_->bring(received(numbered(3), {10, 11}));
  std::vector<NetworkEvent> events;
  for (int i = 0; i < 4; ++i) {
    const auto event = nextAtHost(std::chrono::seconds{1});
    ASSERT_TRUE(event) << "event " << i << " never came";
    events.push_back(*event);
  }
  const Connection browser{1, 3};
  const Connection other{2, 3};
  std::vector<std::vector<std::uint8_t>> fromBrowser;
  std::vector<std::vector<std::uint8_t>> fromOther;
  int connects = 0;
  for (const NetworkEvent& event : events) {
    ASSERT_TRUE(event.connection == browser || event.connection == other);
    if (event.kind == NetworkEvent::Kind::Connected) {
      ++connects;
      continue;
    }
    auto& bytes = event.connection == browser ? fromBrowser : fromOther;
    bytes.emplace_back(event.message().begin(), event.message().end());
  }
  EXPECT_EQ(connects, 2);
  EXPECT_EQ(fromBrowser, (std::vector<std::vector<std::uint8_t>>{{7, 8, 9}}));
  EXPECT_EQ(fromOther, (std::vector<std::vector<std::uint8_t>>{{10, 11}}));

  // A send to the browser goes to its stream side under its own number, and none elsewhere.
  const std::vector<std::uint8_t> toBrowser{1, 2};
  host_->send(browser, NetworkChannel::Inputs, toBrowser);
  ASSERT_EQ(stream_->sent.size(), 1U);
  EXPECT_EQ(stream_->sent[0].connection, numbered(3));
  EXPECT_EQ(stream_->sent[0].channel, NetworkChannel::Inputs);
  EXPECT_EQ(stream_->sent[0].bytes, toBrowser);
  EXPECT_TRUE(otherStream_->sent.empty());

  // A send to the ENet machine reaches it, and nothing more reaches the stream sides.
  const std::vector<std::uint8_t> toDesktop{4, 5, 6};
  host_->send(*atHost_, NetworkChannel::Control, toDesktop);
  host_->flush();
  std::optional<NetworkEvent> atDesktop;
  const auto until = Steady::now() + std::chrono::seconds{2};
  while (!atDesktop && Steady::now() < until) {
    NetworkEvent event;
    if (joiner_->poll(event) && event.kind == NetworkEvent::Kind::Received) atDesktop = event;
    joiner_->waitForTraffic(milliseconds{10});
  }
  ASSERT_TRUE(atDesktop) << "the message for the ENet machine never reached it";
  EXPECT_EQ(atDesktop->channel, NetworkChannel::Control);
  EXPECT_EQ(std::vector<std::uint8_t>(atDesktop->message().begin(), atDesktop->message().end()),
            toDesktop);
  EXPECT_EQ(stream_->sent.size(), 1U);
  EXPECT_TRUE(otherStream_->sent.empty());
  EXPECT_GE(stream_->flushes, 1);
  EXPECT_GE(otherStream_->flushes, 1);

  // Each question about a connection is answered by its own transport.
  EXPECT_EQ(host_->describe(browser), "198.51.100.1:3");
  EXPECT_EQ(host_->describe(other), "203.0.113.9:3");
  EXPECT_EQ(host_->describe(*atHost_).rfind("127.0.0.1:", 0), 0U);
  EXPECT_EQ(host_->sinceHeard(browser), milliseconds{103});
  EXPECT_EQ(host_->sinceHeard(other), milliseconds{153});
  EXPECT_EQ(host_->sinceConnected(browser), milliseconds{203});
  EXPECT_LT(host_->sinceHeard(*atHost_), std::chrono::seconds{1});
  EXPECT_EQ(host_->sinceHeard(Connection{0, atHost_->number + 1}), Duration::max());
  // A name of no transport is nobody's.
  EXPECT_EQ(host_->sinceHeard(Connection{3, 0}), Duration::max());
  EXPECT_EQ(host_->describe(Connection{-1, 0}), "?");

  // The totals are every transport's together.
  const NetworkTotals totals = host_->totals();
  EXPECT_GT(totals.bytesSent, 2000U);
  EXPECT_GT(totals.packetsSent, 20U);

  host_->disconnect(browser);
  EXPECT_EQ(stream_->closed, std::vector<Connection>{numbered(3)});
  EXPECT_TRUE(otherStream_->closed.empty());
}

// A wait on the host must end when the message comes, from any transport, not when its time is
// up; and a wait with nothing to come sleeps through its time.
TEST_F(HostOfThreeTransports, AWaitEndsWhenAnyTransportBringsAMessage) {
  struct Case {
    const char* what;
    int transport;
  };
  for (const Case& c : {Case{"a browser's message", 1}, Case{"a desktop's datagram", 0},
                        Case{"the other stream's message", 2}}) {
    SCOPED_TRACE(c.what);
    std::thread sender{[&] {
      std::this_thread::sleep_for(milliseconds{50});
      const std::vector<std::uint8_t> bytes{42};
      if (c.transport != 0) {
        (c.transport == 1 ? stream_ : otherStream_)->bring(received(numbered(0), bytes));
      } else {
        joiner_->send(*atJoiner_, NetworkChannel::Control, bytes);
        joiner_->flush();
      }
    }};
    const auto from = Steady::now();
    std::optional<NetworkEvent> got;
    NetworkEvent event;
    // ENet's own traffic (acknowledgements, keep-alives) is no message; the wait goes on.
    while (!got && Steady::now() - from < std::chrono::seconds{1}) {
      host_->waitForTraffic(std::chrono::seconds{1});
      while (host_->poll(event)) {
        if (event.kind == NetworkEvent::Kind::Received) got = event;
      }
    }
    const auto took = Steady::now() - from;
    sender.join();
    ASSERT_TRUE(got) << "the message never came";
    EXPECT_EQ(got->connection.transport, c.transport);
    EXPECT_LT(took, milliseconds{500}) << "the wait ran to its time instead of ending at once";
  }

  // Nothing to come: the wait lasts its time and costs the thread next to nothing.
  const auto cpuBefore = threadCpuTime();
  const auto from = Steady::now();
  while (Steady::now() - from < milliseconds{400}) {
    host_->waitForTraffic(milliseconds{400} - (Steady::now() - from));
    NetworkEvent event;
    while (host_->poll(event)) {
    }
  }
  EXPECT_LT(threadCpuTime() - cpuBefore, milliseconds{100}) << "the wait spun";
}

}  // namespace
}  // namespace korva
