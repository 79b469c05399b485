// The host as the program opens it: ENet on UDP and the web side on TCP with one port number,
// a desktop and a browser's WebSocket in one session's network, on 127.0.0.1.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/enet/enet_access.h"
#include "platform/enet/host_network.h"
#include "support/web_client.h"

namespace korva {
namespace {

using std::chrono::milliseconds;
using Steady = std::chrono::steady_clock;

// Every event the host has until `done` says so or `longest` passes, waiting between looks.
template <typename Done>
std::vector<NetworkEvent> eventsUntil(Network& host, Duration longest, Done done) {
  std::vector<NetworkEvent> events;
  const auto until = Steady::now() + longest;
  while (!done(events) && Steady::now() < until) {
    NetworkEvent event;
    while (host.poll(event)) events.push_back(event);
    if (!done(events)) host.waitForTraffic(milliseconds{20});
  }
  return events;
}

bool hasConnectedOn(const std::vector<NetworkEvent>& events, bool stream) {
  for (const NetworkEvent& event : events) {
    if (event.kind == NetworkEvent::Kind::Connected &&
        (event.connection.transport == 1) == stream) {
      return true;
    }
  }
  return false;
}

TEST(HostAccess, ADesktopAndABrowserJoinOnOnePortNumber) {
  EnetAccess access{WebServerOptions{}};
  Listening listening = access.host(0);
  ASSERT_NE(listening.port, 0);
  Network& host = *listening.network;

  // A desktop on UDP and a browser's WebSocket on TCP, both at the one port the host names.
  EnetLibrary library;
  auto desktop = EnetNetwork::join(library, "127.0.0.1", listening.port);
  TestMachine browser{listening.port};
  ASSERT_TRUE(browser.open()) << "the browser's WebSocket was refused: " << browser.refusal();
  std::vector<NetworkEvent> events;
  const auto until = Steady::now() + std::chrono::seconds{5};
  while (!(hasConnectedOn(events, false) && hasConnectedOn(events, true)) &&
         Steady::now() < until) {
    NetworkEvent event;
    while (host.poll(event)) events.push_back(event);
    while (desktop->poll(event)) {
    }
    host.waitForTraffic(milliseconds{10});
  }
  ASSERT_TRUE(hasConnectedOn(events, false)) << "the desktop never connected over UDP";
  ASSERT_TRUE(hasConnectedOn(events, true)) << "the browser never connected over TCP";
  std::optional<Connection> browserConnection;
  for (const NetworkEvent& event : events) {
    if (event.kind == NetworkEvent::Kind::Connected && event.connection.transport == 1) {
      browserConnection = event.connection;
    }
  }
  ASSERT_TRUE(browserConnection);
  EXPECT_EQ(host.describe(*browserConnection).rfind("127.0.0.1:", 0), 0U);

  // A browser's message ends a wait at once, and the answer goes back to it alone.
  std::thread sender{[&] {
    std::this_thread::sleep_for(milliseconds{50});
    const std::vector<std::uint8_t> inputs{1, 42, 43};  // the Inputs channel, then the message
    browser.sendBinary(inputs);
  }};
  const auto from = Steady::now();
  const auto got = eventsUntil(host, std::chrono::seconds{3}, [](const auto& seen) {
    return !seen.empty() && seen.back().kind == NetworkEvent::Kind::Received;
  });
  const auto took = Steady::now() - from;
  sender.join();
  ASSERT_FALSE(got.empty());
  const NetworkEvent& message = got.back();
  ASSERT_EQ(message.kind, NetworkEvent::Kind::Received);
  EXPECT_EQ(message.connection, *browserConnection);
  EXPECT_EQ(message.channel, NetworkChannel::Inputs);
  EXPECT_EQ(std::vector<std::uint8_t>(message.message().begin(), message.message().end()),
            (std::vector<std::uint8_t>{42, 43}));
  EXPECT_LT(took, milliseconds{500}) << "the host's wait did not end when the message came";

  const std::vector<std::uint8_t> answer{9, 8, 7};
  host.send(*browserConnection, NetworkChannel::Control, answer);
  host.flush();
  const auto back = browser.receive(milliseconds{2000});
  ASSERT_TRUE(back) << "the answer never reached the browser";
  EXPECT_EQ(*back, (std::vector<std::uint8_t>{0, 9, 8, 7}));
}

// A port asked for by number that another program holds on TCP is refused, and its UDP side,
// had for a moment, is let go again.
TEST(HostAccess, APortTakenOnTcpIsRefusedWhole) {
  const int holder = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(holder, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_ANY);
  ASSERT_EQ(bind(holder, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(holder, 1), 0);
  socklen_t size = sizeof address;
  ASSERT_EQ(getsockname(holder, reinterpret_cast<sockaddr*>(&address), &size), 0);
  const std::uint16_t taken = ntohs(address.sin_port);

  EnetAccess access{WebServerOptions{}};
  try {
    access.host(taken);
    ADD_FAILURE() << "port " << taken << " was had though TCP's side of it is taken";
  } catch (const std::runtime_error& error) {
    EXPECT_NE(std::string{error.what()}.find(std::to_string(taken)), std::string::npos)
        << error.what();
  }
  EnetLibrary library;
  EXPECT_NO_THROW(EnetNetwork::host(library, taken));
  close(holder);
}

}  // namespace
}  // namespace korva
