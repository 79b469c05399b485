// ENet's host, its peers and its two channels behind the game's network interface.
#include "platform/enet/enet_network.h"

#include <enet/enet.h>
#include <enet/time.h>
#include <poll.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <optional>
#include <stdexcept>

namespace korva {
namespace {

// No address has more connects waiting to complete than this: a new one pushes out its oldest,
// so a flood from one address cannot keep a machine behind it out.
constexpr std::size_t kMostHalfOpenPerAddress = 4;
// A connect not completed in this time is cleared. A real machine completes in a round trip;
// on a link that loses a fifth of its datagrams each way, four tries fit in this time.
constexpr enet_uint32 kHalfOpenLimitMs = 4000;
constexpr std::size_t kChannels = 2;
// ENet keeps no more than this waiting for one peer, so no machine can make it hold more.
constexpr std::size_t kMostWaitingData = 64 * 1024;
// ENet's own judgement of a connection is the age of its oldest unacknowledged reliable
// message, which a lossy, jittery link can hold up for seconds while datagrams still flow both
// ways. So ENet is left to give up only after a minute; a connection is ended here instead when
// nothing at all has come from it for kGoneAfterMs, and the game's own watch on silence acts
// sooner still.
constexpr enet_uint32 kEnetGivesUpMs = 60000;
constexpr enet_uint32 kGoneAfterMs = 5000;
// Keep-alives this often when nothing else goes, so a quiet moment between rounds still shows
// the other end that the link is there.
constexpr enet_uint32 kPingIntervalMs = 250;
// ENet doubles the wait before each new try of a reliable message that is not acknowledged, so
// a few losses in a row on a lossy link leave the sure channel idle for seconds, and nothing at
// all goes to the other end meanwhile (ENet sends no keep-alive while a message is unanswered).
// The messages here are few and small, and some are late if they come a try late (a round's
// start): a try goes out again when its answer is a quarter of a round trip overdue, never
// less often than this.
constexpr enet_uint32 kLongestRetryMs = 500;
constexpr enet_uint32 kShortestRetryMs = 100;
// The handshake knows no round trip yet, and ENet's first guess of one (half a second, doubled
// at each loss) let a connect that lost its first answers leave the other end without a word
// for two seconds: the handshake's messages go again this often until answered.
constexpr enet_uint32 kHandshakeRetryMs = 250;
// The passes over every one of ENet's slots, for the connections gone and for each peer's
// retries and keep-alives, are made at most this often and once in each of ENet's
// milliseconds: a host with thousands of slots takes many events a millisecond.
constexpr enet_uint32 kLookForTheGoneMs = 10;
// Slots beyond this many make a pass over them worth sparing at every poll.
constexpr std::size_t kFewSlots = 64;
// How long a goodbye may take before the network is closed regardless.
constexpr enet_uint32 kGoodbyeMs = 200;

enet_uint8 channelNumber(NetworkChannel channel) {
  return channel == NetworkChannel::Control ? 0 : 1;
}

void limitWhatPeersMayCost(ENetHost* host) {
  host->maximumPacketSize = kLargestDatagram;
  host->maximumWaitingData = kMostWaitingData;
}

bool halfOpen(const ENetPeer& peer) {
  return peer.state == ENET_PEER_STATE_ACKNOWLEDGING_CONNECT ||
         peer.state == ENET_PEER_STATE_CONNECTION_PENDING ||
         peer.state == ENET_PEER_STATE_CONNECTION_SUCCEEDED;
}

EnetNetwork::PeerNotes& notesOf(const ENetPeer& peer) {
  return *static_cast<EnetNetwork::PeerNotes*>(peer.data);
}

// Starts the clock of each connect not seen before.
void noteHalfOpen(ENetHost* host, enet_uint32 now) {
  for (std::size_t i = 0; i < host->peerCount; ++i) {
    ENetPeer& peer = host->peers[i];
    EnetNetwork::PeerNotes& notes = notesOf(peer);
    if (!halfOpen(peer) || notes.halfOpenId == peer.connectID) continue;
    notes.halfOpenId = peer.connectID;
    notes.halfOpenSince = now;
  }
}

// A connected machine that has said nothing since its connection was made.
bool silent(const ENetPeer& peer) {
  return peer.state == ENET_PEER_STATE_CONNECTED && !notesOf(peer).spoke;
}

// Ends a connected peer at once for a newcomer, telling the other end; the game hears of it as
// a disconnection.
void pushOut(ENetPeer& peer) {
  enet_peer_disconnect_now(&peer, 0);
  notesOf(peer).pushedOut = true;
}

// A connect from an address that has its share waiting, or when no slot is free: the oldest
// waiting connect (from that address, or else from any) makes room for it. One from an address
// that holds its share of slots (ENet's duplicatePeers, a household of four machines many times
// over): its oldest waiting connect, or else its oldest silent machine, so that connections
// nobody follows up cannot keep the household's next machine out.
void makeRoomForConnect(ENetHost* host, const ENetAddress& from, enet_uint32 now) {
  noteHalfOpen(host, now);
  const std::size_t shareOfAnAddress = host->duplicatePeers;
  std::size_t halfOpenThere = 0;
  std::size_t heldThere = 0;
  bool slotFree = false;
  ENetPeer* oldestThere = nullptr;
  ENetPeer* oldest = nullptr;
  ENetPeer* oldestSilentThere = nullptr;
  for (std::size_t i = 0; i < host->peerCount; ++i) {
    ENetPeer& peer = host->peers[i];
    if (peer.state == ENET_PEER_STATE_DISCONNECTED) slotFree = true;
    // As ENet counts an address's slots: every one but its own connects out.
    const bool there = peer.address.host == from.host;
    if (there && peer.state != ENET_PEER_STATE_DISCONNECTED &&
        peer.state != ENET_PEER_STATE_CONNECTING) {
      ++heldThere;
    }
    // The slots are handed out lowest first, so among the silent the lowest is not the oldest.
    if (there && silent(peer) &&
        (oldestSilentThere == nullptr ||
         now - notesOf(peer).connectedAt > now - notesOf(*oldestSilentThere).connectedAt)) {
      oldestSilentThere = &peer;
    }
    if (!halfOpen(peer)) continue;
    // ENet itself ignores a repeated connect from the same port.
    if (there && peer.address.port == from.port) return;
    const auto older = [&](const ENetPeer* than) {
      return than == nullptr ||
             now - notesOf(peer).halfOpenSince > now - notesOf(*than).halfOpenSince;
    };
    if (older(oldest)) oldest = &peer;
    if (there) {
      ++halfOpenThere;
      if (older(oldestThere)) oldestThere = &peer;
    }
  }
  if (halfOpenThere >= kMostHalfOpenPerAddress ||
      (heldThere >= shareOfAnAddress && oldestThere != nullptr)) {
    enet_peer_reset(oldestThere);
  } else if (heldThere >= shareOfAnAddress && oldestSilentThere != nullptr) {
    pushOut(*oldestSilentThere);
  } else if (!slotFree && oldest != nullptr) {
    enet_peer_reset(oldest);
  }
}

// Notes a datagram's arrival on the peer it is for, if it is for one and comes from its address.
void noteArrival(ENetHost* host, enet_uint16 peerId) {
  if (peerId >= host->peerCount) return;
  ENetPeer& peer = host->peers[peerId];
  if (peer.state != ENET_PEER_STATE_DISCONNECTED &&
      peer.address.host == host->receivedAddress.host &&
      peer.address.port == host->receivedAddress.port) {
    notesOf(peer).lastArrival = enet_time_get();
  }
}

std::optional<enet_uint16> headerOf(const ENetHost* host) {
  if (host->receivedDataLength < sizeof(enet_uint16)) return std::nullopt;
  enet_uint16 header = 0;
  std::memcpy(&header, host->receivedData, sizeof header);
  return ENET_NET_TO_HOST_16(header);
}

enet_uint16 peerIdOf(enet_uint16 header) {
  return static_cast<enet_uint16>(
      header &
      ~static_cast<unsigned>(ENET_PROTOCOL_HEADER_FLAG_MASK | ENET_PROTOCOL_HEADER_SESSION_MASK));
}

// These see every datagram before ENet does, and always let ENet go on with it. A joining
// machine's only notes arrivals; a host's also makes room for a connect.
int ENET_CALLBACK onDatagram(ENetHost* host, ENetEvent*) {
  if (const auto header = headerOf(host)) noteArrival(host, peerIdOf(*header));
  return 0;
}

int ENET_CALLBACK onDatagramAtHost(ENetHost* host, ENetEvent*) {
  const auto header = headerOf(host);
  if (!header || peerIdOf(*header) != ENET_PROTOCOL_MAXIMUM_PEER_ID) {
    if (header) noteArrival(host, peerIdOf(*header));
    return 0;
  }
  const std::size_t headerSize = (*header & ENET_PROTOCOL_HEADER_FLAG_SENT_TIME) != 0
                                     ? sizeof(ENetProtocolHeader)
                                     : sizeof(enet_uint16);
  if (host->receivedDataLength <= headerSize) return 0;
  const enet_uint8 command = host->receivedData[headerSize] & ENET_PROTOCOL_COMMAND_MASK;
  if (command == ENET_PROTOCOL_COMMAND_CONNECT) {
    makeRoomForConnect(host, host->receivedAddress, enet_time_get());
  }
  return 0;
}

bool inHandshake(const ENetPeer& peer) {
  return peer.state == ENET_PEER_STATE_CONNECTING ||
         peer.state == ENET_PEER_STATE_ACKNOWLEDGING_CONNECT ||
         peer.state == ENET_PEER_STATE_CONNECTION_SUCCEEDED;
}

void keepRetriesComing(ENetPeer& peer) {
  const bool handshake = inHandshake(peer);
  if ((peer.state != ENET_PEER_STATE_CONNECTED && !handshake) ||
      enet_list_empty(&peer.sentReliableCommands)) {
    return;
  }
  const enet_uint32 longest = handshake ? kHandshakeRetryMs
                                        : std::clamp(peer.roundTripTime + peer.roundTripTime / 4,
                                                     kShortestRetryMs, kLongestRetryMs);
  for (ENetListIterator node = enet_list_begin(&peer.sentReliableCommands);
       node != enet_list_end(&peer.sentReliableCommands); node = enet_list_next(node)) {
    auto& command = *reinterpret_cast<ENetOutgoingCommand*>(node);
    command.roundTripTimeout = std::min(command.roundTripTimeout, longest);
  }
  // ENet looks at its unanswered messages again at this time, set from the oldest one.
  const auto& oldest =
      *reinterpret_cast<ENetOutgoingCommand*>(enet_list_begin(&peer.sentReliableCommands));
  const enet_uint32 due = oldest.sentTime + oldest.roundTripTimeout;
  if (ENET_TIME_LESS(due, peer.nextTimeout)) peer.nextTimeout = due;
}

// ENet's own keep-alive waits while a reliable message is unanswered, which on a lossy link is
// much of the time: a connection that has sent nothing for a ping's interval is pinged here, and
// the other end's acknowledgement of it is traffic back.
void keepTalking(ENetPeer& peer, enet_uint32 now) {
  if (peer.state != ENET_PEER_STATE_CONNECTED) return;
  if (now - peer.lastSendTime >= kPingIntervalMs) enet_peer_ping(&peer);
}

Duration millisecondsSince(enet_uint32 then) {
  return std::chrono::milliseconds{enet_time_get() - then};
}

}  // namespace

EnetLibrary::EnetLibrary() {
  if (enet_initialize() != 0) throw std::runtime_error("cannot start the network library");
}

EnetLibrary::~EnetLibrary() {
  enet_deinitialize();
}

std::unique_ptr<EnetNetwork> EnetNetwork::host(const EnetLibrary&, std::uint16_t port,
                                               EnetCapacity capacity) {
  ENetAddress address{};
  address.host = ENET_HOST_ANY;
  address.port = port;
  ENetHost* host =
      enet_host_create(&address, std::clamp<std::size_t>(capacity.connections, 1, kMostConnections),
                       kChannels, 0, 0);
  if (host == nullptr) {
    throw std::runtime_error("cannot open port " + std::to_string(port) +
                             " for the session: is another program using it?");
  }
  limitWhatPeersMayCost(host);
  // No address holds more slots than this at once, whatever it sends.
  host->duplicatePeers = std::max<std::size_t>(capacity.fromOneAddress, 1);
  return std::unique_ptr<EnetNetwork>(new EnetNetwork(host, true));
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
  auto network = std::unique_ptr<EnetNetwork>(new EnetNetwork(host, false));
  if (enet_host_connect(host, &remote, kChannels, 0) == nullptr) {
    throw std::runtime_error("cannot connect to " + address);
  }
  return network;
}

EnetNetwork::EnetNetwork(ENetHost* host, bool hosting)
    : host_(host), hosting_(hosting), notes_(host->peerCount) {
  for (std::size_t i = 0; i < host_->peerCount; ++i) host_->peers[i].data = &notes_[i];
  host_->intercept = hosting ? onDatagramAtHost : onDatagram;
}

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

int EnetNetwork::socketHandle() const {
  return static_cast<int>(host_->socket);
}

void EnetNetwork::clearTheGone() {
  const enet_uint32 now = enet_time_get();
  if (hosting_) noteHalfOpen(host_, now);
  for (std::size_t i = 0; i < host_->peerCount; ++i) {
    ENetPeer& peer = host_->peers[i];
    const PeerNotes& notes = notes_[i];
    const Connection connection{0, static_cast<int>(i)};
    if (hosting_ && halfOpen(peer)) {
      if (now - notes.halfOpenSince > kHalfOpenLimitMs) enet_peer_reset(&peer);
      continue;
    }
    const bool open = peer.state == ENET_PEER_STATE_CONNECTED ||
                      peer.state == ENET_PEER_STATE_DISCONNECT_LATER ||
                      peer.state == ENET_PEER_STATE_DISCONNECTING;
    if (!open || now - notes.lastArrival <= kGoneAfterMs) continue;
    enet_peer_reset(&peer);
    if (closing_.erase(connection) != 0) continue;
    NetworkEvent gone;
    gone.kind = NetworkEvent::Kind::Disconnected;
    gone.connection = connection;
    waiting_.push_back(gone);
  }
}

void EnetNetwork::tellPushedOut() {
  for (std::size_t i = 0; i < host_->peerCount; ++i) {
    PeerNotes& notes = notes_[i];
    if (!notes.pushedOut) continue;
    notes.pushedOut = false;
    const Connection connection{0, static_cast<int>(i)};
    if (closing_.erase(connection) != 0) continue;
    NetworkEvent gone;
    gone.kind = NetworkEvent::Kind::Disconnected;
    gone.connection = connection;
    waiting_.push_back(gone);
  }
}

void EnetNetwork::tendPeers(enet_uint32 now) {
  if (peersTended_ && *peersTended_ == now) return;
  peersTended_ = now;
  for (std::size_t i = 0; i < host_->peerCount; ++i) {
    keepRetriesComing(host_->peers[i]);
    keepTalking(host_->peers[i], now);
  }
}

EnetNetwork::Turn EnetNetwork::service(NetworkEvent& out, std::uint32_t timeoutMs) {
  tendPeers(enet_time_get());
  ENetEvent event;
  const int got = enet_host_service(host_, &event, timeoutMs);
  // A slot pushed out in this turn may be handed to its newcomer in a later one: the game hears
  // of the old connection's end first.
  tellPushedOut();
  if (got <= 0) return Turn::Quiet;
  return told(event, out);
}

bool EnetNetwork::datagramWaiting() const {
  pollfd socket{static_cast<int>(host_->socket), POLLIN, 0};
  return ::poll(&socket, 1, 0) > 0;
}

EnetNetwork::Turn EnetNetwork::told(ENetEvent& event, NetworkEvent& out) {
  const Connection connection{0, static_cast<int>(event.peer - host_->peers)};
  switch (event.type) {
    case ENET_EVENT_TYPE_CONNECT: {
      enet_peer_timeout(event.peer, ENET_PEER_TIMEOUT_LIMIT, kEnetGivesUpMs, kEnetGivesUpMs);
      enet_peer_ping_interval(event.peer, kPingIntervalMs);
      // ENet would otherwise drop messages on the fast channel whenever the round trip grows,
      // which on a jittery link is all the time: the keys are the messages that must keep going
      // while the sure channel catches up.
      enet_peer_throttle_configure(event.peer, ENET_PEER_PACKET_THROTTLE_INTERVAL,
                                   ENET_PEER_PACKET_THROTTLE_SCALE, 0);
      PeerNotes& notes = notes_[slotOf(connection)];
      notes.connectedAt = enet_time_get();
      notes.lastArrival = notes.connectedAt;
      notes.spoke = false;
      closing_.erase(connection);
      out.kind = NetworkEvent::Kind::Connected;
      out.connection = connection;
      out.size = 0;
      return Turn::Told;
    }
    case ENET_EVENT_TYPE_DISCONNECT:
      if (closing_.erase(connection) != 0) return Turn::Untold;
      out.kind = NetworkEvent::Kind::Disconnected;
      out.connection = connection;
      out.size = 0;
      return Turn::Told;
    case ENET_EVENT_TYPE_RECEIVE: {
      notes_[slotOf(connection)].spoke = true;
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
  if (waiting_.empty()) {
    const enet_uint32 now = enet_time_get();
    if (!goneLookedFor_ || now - *goneLookedFor_ >= kLookForTheGoneMs) {
      goneLookedFor_ = now;
      clearTheGone();
    }
  }
  if (!waiting_.empty()) {
    event = waiting_.front();
    waiting_.pop_front();
    return true;
  }
  // Each turn takes at most one event; after one not worth telling, the next turn looks again.
  // On a host of many slots (a session server's), what ENet holds already is handed out as it
  // is, and its service, which passes over every slot to send, is asked only when a datagram
  // waits: what is queued goes out at the next flush or wait, and each slot's retries are
  // tended here once a millisecond. Elsewhere a poll also sends what is queued.
  const bool passesCostly = host_->peerCount > kFewSlots;
  tendPeers(enet_time_get());
  for (int turn = 0; turn < 64; ++turn) {
    ENetEvent queued;
    Turn taken = Turn::Quiet;
    if (!passesCostly) {
      taken = service(event, 0);
    } else if (enet_host_check_events(host_, &queued) > 0) {
      taken = told(queued, event);
    } else if (datagramWaiting()) {
      taken = service(event, 0);
    }
    // What a turn found besides (a connection pushed out) goes first.
    if (!waiting_.empty()) {
      if (taken == Turn::Told) waiting_.push_back(event);
      event = waiting_.front();
      waiting_.pop_front();
      return true;
    }
    if (taken == Turn::Told) return true;
    if (taken == Turn::Quiet) return false;
  }
  return false;
}

bool EnetNetwork::known(Connection connection) const {
  return connection.transport == 0 && connection.number >= 0 &&
         static_cast<std::size_t>(connection.number) < host_->peerCount;
}

void EnetNetwork::send(Connection connection, NetworkChannel channel,
                       std::span<const std::uint8_t> message) {
  if (message.size() > kLargestDatagram || !known(connection)) return;
  ENetPeer& peer = host_->peers[slotOf(connection)];
  if (peer.state != ENET_PEER_STATE_CONNECTED || closing_.count(connection) != 0) return;
  ENetPacket* packet =
      enet_packet_create(message.data(), message.size(),
                         channel == NetworkChannel::Control ? ENET_PACKET_FLAG_RELIABLE : 0);
  if (packet == nullptr) return;
  if (enet_peer_send(&peer, channelNumber(channel), packet) != 0) enet_packet_destroy(packet);
}

void EnetNetwork::disconnect(Connection connection) {
  if (!known(connection)) return;
  ENetPeer& peer = host_->peers[slotOf(connection)];
  if (peer.state == ENET_PEER_STATE_DISCONNECTED) return;
  closing_.insert(connection);
  enet_peer_disconnect_later(&peer, 0);
}

void EnetNetwork::flush() {
  enet_host_flush(host_);
}

void EnetNetwork::waitForTraffic(Duration longest) {
  if (!waiting_.empty()) return;
  const auto milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(longest).count();
  NetworkEvent event;
  const auto timeout = static_cast<std::uint32_t>(std::clamp<long long>(milliseconds, 0, 1000));
  if (service(event, timeout) == Turn::Told) waiting_.push_back(event);
}

Duration EnetNetwork::sinceHeard(Connection connection) const {
  if (!known(connection) || host_->peers[slotOf(connection)].state != ENET_PEER_STATE_CONNECTED) {
    return Duration::max();
  }
  return millisecondsSince(notes_[slotOf(connection)].lastArrival);
}

Duration EnetNetwork::sinceConnected(Connection connection) const {
  if (!known(connection) || host_->peers[slotOf(connection)].state != ENET_PEER_STATE_CONNECTED) {
    return Duration::max();
  }
  return millisecondsSince(notes_[slotOf(connection)].connectedAt);
}

std::string EnetNetwork::describe(Connection connection) const {
  if (!known(connection)) return "?";
  const ENetAddress& address = host_->peers[slotOf(connection)].address;
  std::array<char, 64> text{};
  if (enet_address_get_host_ip(&address, text.data(), text.size()) != 0) return "?";
  return std::string{text.data()} + ":" + std::to_string(address.port);
}

NetworkTotals EnetNetwork::totals() const {
  return {host_->totalSentData, host_->totalSentPackets};
}

}  // namespace korva
