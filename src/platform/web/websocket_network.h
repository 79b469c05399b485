// The network of a page that joins a session: one WebSocket to the host, connection 0. Each
// game message travels as one binary WebSocket message behind its channel's byte, as the host
// frames them (platform/websocket_framing.h). The socket itself
// is the browser's (browser_websocket.h); everything here is tested natively on a scripted
// socket.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "platform/network.h"
#include "platform/web/page_wait.h"

namespace korva {

// What the network asks of its socket.
class WebSocket {
 public:
  virtual ~WebSocket() = default;
  // Sends one binary message; false when the socket can no longer send.
  virtual bool send(std::span<const std::uint8_t> message) = 0;
  // Closes after what was sent; no event follows.
  virtual void close() = 0;
};

// What the socket tells the network, as the browser tells it.
class WebSocketEvents {
 public:
  virtual ~WebSocketEvents() = default;
  virtual void opened() = 0;
  virtual void received(std::span<const std::uint8_t> message, bool text) = 0;
  // Closed by the other end, or never opened (an error comes with a close).
  virtual void closed() = 0;
};

// "ws://192.0.2.7:25800/play", or wss:// for a page served over https (a secure page may only
// open secure sockets).
std::string webSocketAddress(const std::string& host, std::uint16_t port, bool secure);

class WebSocketNetwork final : public Network, public WebSocketEvents {
 public:
  using SocketOpener = std::function<std::unique_ptr<WebSocket>(WebSocketEvents&)>;

  // Connects at once through `open` (which may throw std::runtime_error); `hostName` is how
  // messages name the host. Waits are the page's.
  WebSocketNetwork(std::string hostName, PageWait& page, const SocketOpener& open);
  ~WebSocketNetwork() override;
  WebSocketNetwork(const WebSocketNetwork&) = delete;
  WebSocketNetwork& operator=(const WebSocketNetwork&) = delete;

  void opened() override;
  void received(std::span<const std::uint8_t> message, bool text) override;
  void closed() override;

  bool poll(NetworkEvent& event) override;
  void send(Connection connection, NetworkChannel channel,
            std::span<const std::uint8_t> message) override;
  void disconnect(Connection connection) override;
  // The browser sends at once.
  void flush() override {}
  void waitForTraffic(Duration longest) override;
  Duration sinceHeard(Connection connection) const override;
  Duration sinceConnected(Connection connection) const override;
  std::string describe(Connection connection) const override;
  NetworkTotals totals() const override { return totals_; }

 private:
  enum class State { Connecting, Open, Closed };
  // The host sent what no host sends: the connection ends as if the host had closed it.
  void refuse();
  bool open() const { return state_ == State::Open; }

  std::string hostName_;
  PageWait& page_;
  std::unique_ptr<WebSocket> socket_;
  State state_ = State::Connecting;
  std::deque<NetworkEvent> events_;
  Instant lastHeard_{};
  std::optional<Instant> connectedAt_;  // once its Connected event was taken
  NetworkTotals totals_;
};

}  // namespace korva
