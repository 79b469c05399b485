// One WebSocket as the network of a joining page.
#include "platform/web/websocket_network.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "platform/websocket_framing.h"

namespace korva {
namespace {

constexpr Connection kHost{};

// What a page's message costs on the wire: the frame's header (two bytes, two more for a
// payload of 126 bytes or more) and the mask every message from a browser carries.
std::uint64_t frameBytes(std::size_t payload) {
  constexpr std::size_t kShortestHeader = 2;
  constexpr std::size_t kMask = 4;
  constexpr std::size_t kLongerLength = 2;
  return kShortestHeader + kMask + (payload >= 126 ? kLongerLength : 0) + payload;
}

}  // namespace

std::string webSocketAddress(const std::string& host, std::uint16_t port, bool secure) {
  return std::string{secure ? "wss://" : "ws://"} + host + ":" + std::to_string(port) +
         std::string{kMachinePath};
}

WebSocketNetwork::WebSocketNetwork(std::string hostName, PageWait& page, const SocketOpener& open)
    : hostName_(std::move(hostName)), page_(page), socket_(open(*this)) {}

WebSocketNetwork::~WebSocketNetwork() {
  if (socket_ && state_ != State::Closed) socket_->close();
}

void WebSocketNetwork::opened() {
  if (state_ != State::Connecting) return;
  state_ = State::Open;
  lastHeard_ = page_.now();
  NetworkEvent event;
  event.kind = NetworkEvent::Kind::Connected;
  event.connection = kHost;
  events_.push_back(event);
}

void WebSocketNetwork::received(std::span<const std::uint8_t> message, bool text) {
  if (!open()) return;
  lastHeard_ = page_.now();
  // The game's messages are binary and carry their channel first; anything else is no host's.
  const auto unframed = text ? std::nullopt : unframedMessage(message);
  if (!unframed) {
    refuse();
    return;
  }
  NetworkEvent event;
  event.kind = NetworkEvent::Kind::Received;
  event.connection = kHost;
  event.channel = unframed->channel;
  const auto bytes = unframed->bytes;
  if (bytes.size() > kLargestDatagram) {
    event.oversized = true;
  } else {
    event.size = bytes.size();
    std::copy(bytes.begin(), bytes.end(), event.bytes.begin());
  }
  events_.push_back(event);
}

void WebSocketNetwork::closed() {
  if (state_ == State::Closed) return;
  state_ = State::Closed;
  NetworkEvent event;
  event.kind = NetworkEvent::Kind::Disconnected;
  event.connection = kHost;
  events_.push_back(event);
}

void WebSocketNetwork::refuse() {
  socket_->close();
  closed();
}

bool WebSocketNetwork::poll(NetworkEvent& event) {
  if (events_.empty()) return false;
  event = events_.front();
  events_.pop_front();
  if (event.kind == NetworkEvent::Kind::Connected) connectedAt_ = page_.now();
  return true;
}

void WebSocketNetwork::send(Connection connection, NetworkChannel channel,
                            std::span<const std::uint8_t> message) {
  if (connection != kHost || !open() || message.size() > kLargestDatagram) return;
  const auto framed = framedMessage(channel, message);
  if (!socket_->send(framed)) return;
  totals_.bytesSent += frameBytes(framed.size());
  ++totals_.packetsSent;
}

void WebSocketNetwork::disconnect(Connection connection) {
  if (connection != kHost || state_ == State::Closed) return;
  state_ = State::Closed;
  socket_->close();
  // Nothing more is told of a connection this side ended.
  events_.clear();
}

void WebSocketNetwork::waitForTraffic(Duration longest) {
  if (!events_.empty()) return;
  // The socket wakes the page's wait when a message or the close arrives.
  page_.yieldUntil(page_.now() + longest);
}

Duration WebSocketNetwork::sinceHeard(Connection connection) const {
  if (connection != kHost || !open()) return Duration::max();
  return page_.now() - lastHeard_;
}

Duration WebSocketNetwork::sinceConnected(Connection connection) const {
  if (connection != kHost || !open() || !connectedAt_) return Duration::max();
  return page_.now() - *connectedAt_;
}

std::string WebSocketNetwork::describe(Connection connection) const {
  return connection == kHost ? hostName_ : "?";
}

}  // namespace korva
