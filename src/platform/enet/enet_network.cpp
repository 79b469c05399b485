// ENet's host, its peers and its two channels behind the game's network interface.
#include "platform/enet/enet_network.h"

#include <enet/enet.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <stdexcept>

namespace korva {
namespace {

// Four machines, and room to turn away a few more with a word rather than silence.
constexpr std::size_t kPeerSlots = 8;
constexpr std::size_t kChannels = 2;
// ENet keeps no more than this waiting for one peer, so no machine can make it hold more.
constexpr std::size_t kMostWaitingData = 64 * 1024;
// ENet gives up on a peer that acknowledges nothing for this long; the game's own watch on
// silence acts sooner.
constexpr enet_uint32 kTimeoutMinimumMs = 3000;
constexpr enet_uint32 kTimeoutMaximumMs = 5000;
// How long a goodbye may take before the network is closed regardless.
constexpr enet_uint32 kGoodbyeMs = 200;

enet_uint8 channelNumber(NetworkChannel channel) {
  return channel == NetworkChannel::Control ? 0 : 1;
}

void limitWhatPeersMayCost(ENetHost* host) {
  host->maximumPacketSize = kLargestDatagram;
  host->maximumWaitingData = kMostWaitingData;
}

}  // namespace

EnetLibrary::EnetLibrary() {
  if (enet_initialize() != 0) throw std::runtime_error("cannot start the network library");
}

EnetLibrary::~EnetLibrary() {
  enet_deinitialize();
}

std::unique_ptr<EnetNetwork> EnetNetwork::host(const EnetLibrary&, std::uint16_t port) {
  ENetAddress address{};
  address.host = ENET_HOST_ANY;
  address.port = port;
  ENetHost* host = enet_host_create(&address, kPeerSlots, kChannels, 0, 0);
  if (host == nullptr) {
    throw std::runtime_error("cannot open port " + std::to_string(port) +
                             " for the session: is another program using it?");
  }
  limitWhatPeersMayCost(host);
  return std::unique_ptr<EnetNetwork>(new EnetNetwork(host));
}

std::unique_ptr<EnetNetwork> EnetNetwork::join(const EnetLibrary&, const std::string& address,
                                               std::uint16_t port) {
  ENetAddress remote{};
  if (enet_address_set_host(&remote, address.c_str()) != 0) {
    throw std::runtime_error("cannot find the host " + address);
  }
  remote.port = port;
  ENetHost* host = enet_host_create(nullptr, 1, kChannels, 0, 0);
  if (host == nullptr) throw std::runtime_error("cannot open a network connection");
  limitWhatPeersMayCost(host);
  auto network = std::unique_ptr<EnetNetwork>(new EnetNetwork(host));
  if (enet_host_connect(host, &remote, kChannels, 0) == nullptr) {
    throw std::runtime_error("cannot connect to " + address);
  }
  return network;
}

EnetNetwork::EnetNetwork(ENetHost* host) : host_(host) {}

EnetNetwork::~EnetNetwork() {
  std::size_t open = 0;
  for (std::size_t i = 0; i < host_->peerCount; ++i) {
    ENetPeer& peer = host_->peers[i];
    if (peer.state == ENET_PEER_STATE_DISCONNECTED) continue;
    enet_peer_disconnect(&peer, 0);
    ++open;
  }
  // The goodbyes go out and are answered within a round trip; nobody waits longer for them.
  const enet_uint32 until = enet_time_get() + kGoodbyeMs;
  ENetEvent event;
  while (open > 0 && enet_time_get() < until) {
    const int got = enet_host_service(host_, &event, until - enet_time_get());
    if (got <= 0) break;
    if (event.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(event.packet);
    if (event.type == ENET_EVENT_TYPE_DISCONNECT) --open;
  }
  enet_host_destroy(host_);
}

std::uint16_t EnetNetwork::port() const {
  ENetAddress address{};
  if (enet_socket_get_address(host_->socket, &address) != 0) return host_->address.port;
  return address.port;
}

EnetNetwork::Turn EnetNetwork::service(NetworkEvent& out, std::uint32_t timeoutMs) {
  ENetEvent event;
  if (enet_host_service(host_, &event, timeoutMs) <= 0) return Turn::Quiet;
  const auto connection = static_cast<Connection>(event.peer - host_->peers);
  switch (event.type) {
    case ENET_EVENT_TYPE_CONNECT:
      enet_peer_timeout(event.peer, 0, kTimeoutMinimumMs, kTimeoutMaximumMs);
      closing_.erase(connection);
      out.kind = NetworkEvent::Kind::Connected;
      out.connection = connection;
      out.size = 0;
      return Turn::Told;
    case ENET_EVENT_TYPE_DISCONNECT:
      if (closing_.erase(connection) != 0) return Turn::Untold;
      out.kind = NetworkEvent::Kind::Disconnected;
      out.connection = connection;
      out.size = 0;
      return Turn::Told;
    case ENET_EVENT_TYPE_RECEIVE: {
      const ENetPacket& packet = *event.packet;
      out.kind = NetworkEvent::Kind::Received;
      out.connection = connection;
      out.channel = event.channelID == 0 ? NetworkChannel::Control : NetworkChannel::Inputs;
      out.oversized = packet.dataLength > kLargestDatagram;
      out.size = out.oversized ? 0 : packet.dataLength;
      if (out.size > 0) std::memcpy(out.bytes.data(), packet.data, out.size);
      enet_packet_destroy(event.packet);
      // A connection this side is closing has nothing more to say.
      return closing_.count(connection) == 0 ? Turn::Told : Turn::Untold;
    }
    case ENET_EVENT_TYPE_NONE:
      break;
  }
  return Turn::Untold;
}

bool EnetNetwork::poll(NetworkEvent& event) {
  if (waiting_) {
    event = *waiting_;
    waiting_.reset();
    return true;
  }
  // Each turn takes at most one event; after one not worth telling, the next turn looks again.
  for (int turn = 0; turn < 64; ++turn) {
    const Turn taken = service(event, 0);
    if (taken == Turn::Told) return true;
    if (taken == Turn::Quiet) return false;
  }
  return false;
}

void EnetNetwork::send(Connection connection, NetworkChannel channel,
                       std::span<const std::uint8_t> message) {
  if (message.size() > kLargestDatagram || connection < 0 ||
      static_cast<std::size_t>(connection) >= host_->peerCount) {
    return;
  }
  ENetPeer& peer = host_->peers[connection];
  if (peer.state != ENET_PEER_STATE_CONNECTED || closing_.count(connection) != 0) return;
  ENetPacket* packet =
      enet_packet_create(message.data(), message.size(),
                         channel == NetworkChannel::Control ? ENET_PACKET_FLAG_RELIABLE : 0);
  if (packet == nullptr) return;
  if (enet_peer_send(&peer, channelNumber(channel), packet) != 0) enet_packet_destroy(packet);
}

void EnetNetwork::disconnect(Connection connection) {
  if (connection < 0 || static_cast<std::size_t>(connection) >= host_->peerCount) return;
  ENetPeer& peer = host_->peers[connection];
  if (peer.state == ENET_PEER_STATE_DISCONNECTED) return;
  closing_.insert(connection);
  enet_peer_disconnect_later(&peer, 0);
}

void EnetNetwork::flush() {
  enet_host_flush(host_);
}

void EnetNetwork::waitForTraffic(Duration longest) {
  if (waiting_) return;
  const auto milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(longest).count();
  NetworkEvent event;
  const auto timeout = static_cast<std::uint32_t>(std::clamp<long long>(milliseconds, 0, 1000));
  if (service(event, timeout) == Turn::Told) waiting_ = event;
}

std::string EnetNetwork::describe(Connection connection) const {
  if (connection < 0 || static_cast<std::size_t>(connection) >= host_->peerCount) return "?";
  const ENetAddress& address = host_->peers[connection].address;
  std::array<char, 64> text{};
  if (enet_address_get_host_ip(&address, text.data(), text.size()) != 0) return "?";
  return std::string{text.data()} + ":" + std::to_string(address.port);
}

NetworkTotals EnetNetwork::totals() const {
  return {host_->totalSentData, host_->totalSentPackets};
}

}  // namespace korva
