// What the pieces of the host's web side share: the bounds on what a client can cost, the
// streams a connection runs on, the server's state on its thread, and the pieces' entry points
// (the page's visit and the machine's socket, over plain TCP and over TLS).
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/network.h"
#include "platform/websocket/beast.h"
#include "platform/websocket/connection_limits.h"
#include "platform/websocket/machine_events.h"
#include "platform/websocket/site_files.h"
#include "platform/websocket/websocket_server.h"
#include "platform/websocket_framing.h"

namespace korva::web_side {

using Steady = std::chrono::steady_clock;
using namespace std::chrono_literals;

// The bounds that keep what a client can cost small and known (how many connections, from one
// address and in all: connection_limits.h). With every bound at its most, the server holds
// about kConnectionLimits.inAll * (kLongestRequestHead + kMostUnsentMessages *
// kLargestFramedMessage + MachineEvents::kMostWaitingMessages * sizeof(NetworkEvent)), about
// 13 MiB, and kMostWaitingEvents * sizeof(NetworkEvent) (4 MiB) of comings and goings the game
// has not taken, beside the site's files (SiteFiles::kLargestSite at most) and, under TLS,
// OpenSSL's buffers (some 40 KiB a connection).
inline constexpr std::size_t kLongestRequestHead = 8 * 1024;  // request line and headers
inline constexpr int kMostRequestsPerConnection = 100;
// A connection that sends nothing at all for this long after it was made is ended, as an ENet
// connection that never greets is: connects nobody follows up cannot hold a place.
inline constexpr auto kFirstWordLimit = 1s;
// From a request's first bytes to its head read whole (the TLS handshake included), and for a
// WebSocket's opening handshake.
inline constexpr auto kHandshakeLimit = 5s;
// A kept-alive connection's next request must begin within this.
inline constexpr auto kKeepAliveLimit = 10s;
// A file's answer must be taken within this: the page's program on a slow phone's link.
inline constexpr auto kAnswerLimit = 60s;
// After a connection's last answer, what the client still sends is read for this long; a
// machine's connection that the game closed waits this long for the close's answer.
inline constexpr auto kLingerLimit = 1s;
// A machine's connection from which nothing at all comes for this long is closed.
inline constexpr auto kMachineSilenceLimit = 5s;
// A machine not heard from for this long is pinged, so its answer shows the link still carries.
inline constexpr auto kPingAfter = 250ms;
// Pings a machine may send: this many a second, and this many at once. A browser sends none of
// its own (a page's script cannot), so these are generous.
inline constexpr double kPingsPerSecond = 10;
inline constexpr double kMostPingsAtOnce = 20;
// A machine that lets this many messages wait unsent has stopped reading: it is closed.
inline constexpr std::size_t kMostUnsentMessages = 128;
// New machines are refused while the game has this many events still to take.
inline constexpr std::size_t kMostWaitingEvents = 4096;
// At the end, machines get this long to answer the close.
inline constexpr auto kGoodbyeLimit = 500ms;
// After a failed accept (no file handles left, say), the next is tried after this.
inline constexpr auto kAcceptRetry = 100ms;

// Counts what goes out through TCP, once a connection carries a machine.
class CountedWrites {
 public:
  void countInto(std::atomic<std::uint64_t>* total) { total_ = total; }

 private:
  friend class beast::rate_policy_access;
  static constexpr std::size_t kAll = std::numeric_limits<std::size_t>::max();
  std::size_t available_read_bytes() const noexcept { return kAll; }
  std::size_t available_write_bytes() const noexcept { return kAll; }
  void transfer_read_bytes(std::size_t) const noexcept {}
  void transfer_write_bytes(std::size_t bytes) const noexcept {
    if (total_ != nullptr) total_->fetch_add(bytes, std::memory_order_relaxed);
  }
  void on_timer() const noexcept {}
  std::atomic<std::uint64_t>* total_ = nullptr;
};

using TcpStream = beast::basic_stream<tcp, asio::any_io_executor, CountedWrites>;
using TlsStream = beast::ssl_stream<TcpStream>;
using RequestHead = http::request<http::empty_body>;

template <class Stream>
inline constexpr bool kSecure = std::is_same_v<Stream, TlsStream>;

// Ends a connection at once, whatever it is doing.
class Cuttable {
 public:
  virtual void cut() = 0;
  // The server is stopping: a machine is told so, anything else is cut.
  virtual void goodbye() = 0;

 protected:
  ~Cuttable() = default;
};

// One TCP connection as the limits count it (connection_limits.h).
struct Slot {
  tcp::endpoint from;
  Cuttable* owner = nullptr;
  bool machine = false;  // a machine's WebSocket
  // May be pushed out for a newcomer: a visit waiting for a request, a machine not heard yet.
  bool idle = true;
  bool closing = false;  // a machine the game has closed: it counts for no address's share
  bool leaving = false;  // cut, and gone once its last operation has ended
};

// A machine's WebSocket, from the upgrade to its end, as the server reaches it from the game.
class MachineLink : public std::enable_shared_from_this<MachineLink> {
 public:
  virtual ~MachineLink() = default;
  virtual void queue(std::shared_ptr<const std::vector<std::uint8_t>> framed) = 0;
  virtual void closeWhenSent() = 0;
  virtual void resume() = 0;
};

inline bool sameText(std::string_view a, std::string_view b) {
  return beast::iequals(a, b);
}

inline std::string_view pathOf(std::string_view target) {
  return target.substr(0, target.find('?'));
}

inline std::string describeEndpoint(const tcp::endpoint& endpoint) {
  return endpoint.address().to_string() + ":" + std::to_string(endpoint.port());
}

}  // namespace korva::web_side

namespace korva {

class WebSocketServer::Impl {
 public:
  class SlotTicket;
  using Slot = web_side::Slot;
  using MachineLink = web_side::MachineLink;

  Impl(const WebServerOptions& options);
  ~Impl();

  std::uint16_t port() const { return port_; }
  bool secure() const { return tls_.has_value(); }
  MachineEvents& events() { return events_; }
  const MachineEvents& events() const { return events_; }
  void send(Connection connection, std::vector<std::uint8_t> framed);
  void disconnect(Connection connection);
  NetworkTotals totals() const {
    return {bytesSent_.load(std::memory_order_relaxed),
            packetsSent_.load(std::memory_order_relaxed)};
  }

  // For the connections, on the server's thread.
  const SiteFiles& site() const { return site_; }
  const KeptReplays* replays() const { return replays_.get(); }
  const PageOrigins& origins() const { return origins_; }
  const WebAnswers* answers() const { return answers_.get(); }
  std::atomic<std::uint64_t>& bytesSent() { return bytesSent_; }
  void countPacket() { packetsSent_.fetch_add(1, std::memory_order_relaxed); }
  Connection nextConnection() { return Connection{0, next_++}; }
  void enlist(Connection connection, const std::weak_ptr<MachineLink>& link);
  void strike(Connection connection) { machines_.erase(connection); }
  void releaseSlot(std::list<Slot>::iterator slot);
  // Makes room for `slot`, a visit, to become a machine, pushing out a silent machine from its
  // address when the address has its share. False when there is none to push out.
  bool makeRoomForMachine(const Slot& slot);
  bool acceptingMachines() const { return events_.waiting() < web_side::kMostWaitingEvents; }

 private:
  void acceptNext();
  void admit(tcp::socket socket);
  bool makeRoomFor(const tcp::endpoint& from);
  void stop();
  void resume(Connection connection);

  SiteFiles site_;
  std::shared_ptr<const KeptReplays> replays_;
  PageOrigins origins_;
  std::shared_ptr<const WebAnswers> answers_;
  std::optional<asio::ssl::context> tls_;
  MachineEvents events_;
  std::atomic<std::uint64_t> bytesSent_{0};
  std::atomic<std::uint64_t> packetsSent_{0};
  // The server's thread's own.
  std::list<Slot> slots_;
  std::map<Connection, std::weak_ptr<MachineLink>> machines_;
  int next_ = 0;
  bool stopping_ = false;
  // The thread has ended: what goes from here on goes with the io_context.
  bool finished_ = false;
  // Last, so that it goes first: the connections it still holds touch the members above as
  // they go.
  asio::io_context io_;
  tcp::acceptor acceptor_{io_};
  asio::steady_timer acceptRetry_{io_};
  asio::steady_timer goodbyeLimit_{io_};
  std::uint16_t port_ = 0;
  std::thread thread_;
};

// A connection's place in the limits, given back when the connection's object goes.
class WebSocketServer::Impl::SlotTicket {
 public:
  SlotTicket(Impl& server, std::list<Slot>::iterator slot) : server_(&server), slot_(slot) {}
  SlotTicket(SlotTicket&& other) noexcept
      : server_(std::exchange(other.server_, nullptr)), slot_(other.slot_) {}
  SlotTicket& operator=(SlotTicket&&) = delete;
  ~SlotTicket() {
    if (server_ != nullptr) server_->releaseSlot(slot_);
  }
  Slot& slot() const { return *slot_; }

 private:
  Impl* server_;
  std::list<Slot>::iterator slot_;
};

}  // namespace korva

namespace korva::web_side {

using Server = WebSocketServer::Impl;

// The page's visit, from the accept to the connection's end or its upgrade (page_visit.cpp;
// over TLS, the handshake first: tls_page_visit.cpp).
void visitPage(Server& server, Server::SlotTicket ticket, TcpStream stream);
void visitPage(Server& server, Server::SlotTicket ticket, TcpStream stream,
               asio::ssl::context& tls);

// A machine's WebSocket opened on the upgrade request `request` (machine_socket.cpp,
// tls_machine_socket.cpp).
void openMachine(Server& server, Server::SlotTicket ticket, TcpStream stream, RequestHead request);
void openMachine(Server& server, Server::SlotTicket ticket, TlsStream stream, RequestHead request);

// The certificate and key the options name, loaded and checked; none when neither is named.
// Throws std::runtime_error with a message for the player (tls_context.cpp).
std::optional<asio::ssl::context> tlsContextFor(const WebServerOptions& options);

}  // namespace korva::web_side
