// The web side on Boost.Beast over Asio: one thread runs the listener, the page's requests and
// the machines' WebSockets; the game's thread hands it sends and takes events from it.
#include "platform/websocket/websocket_server.h"

#include <poll.h>

#include <array>
#include <atomic>
#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <cerrno>
#include <chrono>
#include <deque>
#include <limits>
#include <list>
#include <map>
#include <stdexcept>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/websocket/machine_events.h"
#include "platform/websocket/site_files.h"

namespace korva {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using Steady = std::chrono::steady_clock;
using namespace std::chrono_literals;

// The bounds that keep what a client can cost small and known. With every bound at its most,
// the server holds about kMostConnections * (kLongestRequestHead + kMostUnsentMessages *
// kLargestWebSocketMessage + MachineEvents::kMostWaitingMessages * sizeof(NetworkEvent)), about
// 13 MiB, and kMostWaitingEvents * sizeof(NetworkEvent) (4 MiB) of comings and goings the game
// has not taken, beside the site's files (SiteFiles::kLargestSite at most) and, under TLS,
// OpenSSL's buffers (some 40 KiB a connection).
constexpr std::size_t kLongestRequestHead = 8 * 1024;  // request line and headers
constexpr int kMostRequestsPerConnection = 100;
constexpr std::size_t kMostConnections = 64;
constexpr std::size_t kMostConnectionsPerAddress = 8;
// From the connection to its first request read whole (the TLS handshake included), and for a
// WebSocket's opening and closing handshakes.
constexpr auto kHandshakeLimit = 5s;
// A kept-alive connection's next request must be read whole within this.
constexpr auto kKeepAliveLimit = 10s;
// A file's answer must be taken within this: the page's program on a slow phone's link.
constexpr auto kAnswerLimit = 60s;
// After a connection's last answer, what the client still sends is read for this long.
constexpr auto kLingerLimit = 1s;
// A machine's connection from which nothing at all comes for this long is closed.
constexpr auto kMachineSilenceLimit = 5s;
// A machine not heard from for this long is pinged, so its answer shows the link still carries.
constexpr auto kPingAfter = 250ms;
constexpr std::size_t kLargestWebSocketMessage = 1 + kLargestDatagram;
// A machine that lets this many messages wait unsent has stopped reading: it is closed.
constexpr std::size_t kMostUnsentMessages = 128;
// New machines are refused while the game has this many events still to take.
constexpr std::size_t kMostWaitingEvents = 4096;
// At the end, machines get this long to answer the close.
constexpr auto kGoodbyeLimit = 500ms;
// After a failed accept (no file handles left, say), the next is tried after this.
constexpr auto kAcceptRetry = 100ms;

constexpr std::uint8_t kControlByte = 0;
constexpr std::uint8_t kInputsByte = 1;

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

// Ends a connection at once, whatever it is doing.
class Cuttable {
 public:
  virtual void cut() = 0;
  // The server is stopping: a machine is told so, anything else is cut.
  virtual void goodbye() = 0;

 protected:
  ~Cuttable() = default;
};

// One TCP connection as the limits count it.
struct Slot {
  tcp::endpoint from;
  Cuttable* owner = nullptr;
  bool machine = false;  // a machine's WebSocket: never pushed out for a newcomer
  bool leaving = false;  // cut, and gone once its last operation has ended
};

template <class Stream>
constexpr bool kSecure = std::is_same_v<Stream, TlsStream>;

class MachineLink;

bool sameText(std::string_view a, std::string_view b) {
  return beast::iequals(a, b);
}

std::string_view pathOf(std::string_view target) {
  return target.substr(0, target.find('?'));
}

}  // namespace

class WebSocketServer::Impl {
 public:
  class SlotTicket;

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
  std::atomic<std::uint64_t>& bytesSent() { return bytesSent_; }
  void countPacket() { packetsSent_.fetch_add(1, std::memory_order_relaxed); }
  Connection nextConnection() { return next_++; }
  void enlist(Connection connection, const std::weak_ptr<MachineLink>& link);
  void strike(Connection connection) { machines_.erase(connection); }
  void releaseSlot(std::list<Slot>::iterator slot);
  bool acceptingMachines() const { return events_.waiting() < kMostWaitingEvents; }

 private:
  void acceptNext();
  void admit(tcp::socket socket);
  bool makeRoomFor(const tcp::endpoint& from);
  void stop();
  void resume(Connection connection);

  SiteFiles site_;
  std::optional<asio::ssl::context> tls_;
  MachineEvents events_;
  std::atomic<std::uint64_t> bytesSent_{0};
  std::atomic<std::uint64_t> packetsSent_{0};
  // The server's thread's own.
  std::list<Slot> slots_;
  std::map<Connection, std::weak_ptr<MachineLink>> machines_;
  Connection next_ = 0;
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

namespace {

using Server = WebSocketServer::Impl;

std::string describeEndpoint(const tcp::endpoint& endpoint) {
  return endpoint.address().to_string() + ":" + std::to_string(endpoint.port());
}

// The Origin a browser sends from the host's own page: its scheme and the Host it asked for.
bool fromTheHostsPage(const http::request<http::empty_body>& request, bool secure) {
  const auto origin = request.find(http::field::origin);
  if (origin == request.end()) return true;
  const auto host = request.find(http::field::host);
  if (host == request.end() || host->value().empty()) return false;
  const std::string expected =
      std::string{secure ? "https://" : "http://"} + std::string{host->value()};
  return sameText(origin->value(), expected);
}

// A machine's WebSocket, from the upgrade to its end.
class MachineLink : public std::enable_shared_from_this<MachineLink> {
 public:
  virtual ~MachineLink() = default;
  virtual void queue(std::shared_ptr<const std::vector<std::uint8_t>> framed) = 0;
  virtual void closeWhenSent() = 0;
  virtual void resume() = 0;
};

template <class Stream>
class MachineSocket final : public MachineLink, public Cuttable {
 public:
  MachineSocket(Server& server, Server::SlotTicket ticket, Stream stream)
      : server_(server),
        ticket_(std::move(ticket)),
        socket_(std::move(stream)),
        pinger_(socket_.get_executor()) {
    ticket_.slot().owner = this;
    ticket_.slot().machine = true;
  }

  void open(http::request<http::empty_body> request) {
    beast::get_lowest_layer(socket_).rate_policy().countInto(&server_.bytesSent());
    beast::get_lowest_layer(socket_).expires_never();
    websocket::stream_base::timeout timeouts{};
    timeouts.handshake_timeout = kHandshakeLimit;
    timeouts.idle_timeout = kMachineSilenceLimit;
    timeouts.keep_alive_pings = false;
    socket_.set_option(timeouts);
    socket_.binary(true);
    socket_.auto_fragment(false);
    socket_.read_message_max(kLargestWebSocketMessage);
    socket_.control_callback([this](websocket::frame_type, beast::string_view) { heard(); });
    socket_.set_option(websocket::stream_base::decorator(
        [](websocket::response_type& response) { response.set(http::field::server, "korva"); }));
    socket_.async_accept(request,
                         [self = shared()](beast::error_code error) { self->opened(error); });
  }

  void queue(std::shared_ptr<const std::vector<std::uint8_t>> framed) override {
    if (ended_ || closing_) return;
    if (unsent_.size() >= kMostUnsentMessages) {
      cut();
      return;
    }
    unsent_.push_back(std::move(framed));
    if (!writing_) writeNext();
  }

  void closeWhenSent() override {
    if (ended_ || closing_) return;
    closing_ = true;
    if (!writing_ && unsent_.empty()) close(websocket::close_code::normal);
  }

  void resume() override {
    if (!paused_ || ended_) return;
    paused_ = false;
    readNext();
  }

  void cut() override {
    ticket_.slot().leaving = true;
    beast::error_code ignored;
    beast::get_lowest_layer(socket_).socket().close(ignored);
    end();
  }

  void goodbye() override {
    if (ended_) return;
    closing_ = true;
    closeCode_ = websocket::close_code::going_away;
    unsent_.clear();
    if (!writing_) close(closeCode_);
  }

 private:
  std::shared_ptr<MachineSocket> shared() {
    return std::static_pointer_cast<MachineSocket>(shared_from_this());
  }

  void opened(beast::error_code error) {
    if (error) return;
    number_ = server_.nextConnection();
    server_.enlist(*number_, weak_from_this());
    server_.events().connected(*number_, describeEndpoint(ticket_.slot().from));
    lastHeard_ = Steady::now();
    readNext();
    schedulePing();
  }

  void heard() {
    lastHeard_ = Steady::now();
    if (number_) server_.events().heard(*number_);
  }

  void readNext() {
    socket_.async_read(
        incoming_, [self = shared()](beast::error_code error, std::size_t) { self->read(error); });
  }

  void read(beast::error_code error) {
    if (error) {
      end();
      return;
    }
    heard();
    const auto bytes = incoming_.cdata();
    const auto* data = static_cast<const std::uint8_t*>(bytes.data());
    const std::size_t size = bytes.size();
    if (!socket_.got_binary()) {
      close(websocket::close_code::unknown_data);
      return;
    }
    if (size == 0 || (data[0] != kControlByte && data[0] != kInputsByte)) {
      close(websocket::close_code::protocol_error);
      return;
    }
    const auto channel = data[0] == kControlByte ? NetworkChannel::Control : NetworkChannel::Inputs;
    const bool more = server_.events().received(*number_, channel, {data + 1, size - 1});
    incoming_.consume(size);
    if (closing_) return;
    if (more) {
      readNext();
    } else {
      paused_ = true;
    }
  }

  // The message being written is held by its handler, so the queue may be dropped meanwhile.
  void writeNext() {
    writing_ = true;
    auto message = std::move(unsent_.front());
    unsent_.pop_front();
    const auto bytes = asio::buffer(*message);
    socket_.async_write(bytes, [self = shared(), message = std::move(message)](
                                   beast::error_code error, std::size_t) { self->written(error); });
  }

  void written(beast::error_code error) {
    writing_ = false;
    if (error) {
      end();
      return;
    }
    server_.countPacket();
    if (!unsent_.empty()) {
      writeNext();
    } else if (closing_) {
      close(closeCode_);
    }
  }

  void close(websocket::close_code code) {
    if (closeSent_ || ended_) return;
    closeSent_ = true;
    closing_ = true;
    socket_.async_close(code, [self = shared()](beast::error_code) { self->cut(); });
  }

  void schedulePing() {
    pinger_.expires_after(kPingAfter);
    pinger_.async_wait([self = shared()](beast::error_code error) {
      if (error || self->ended_) return;
      self->pingIfQuiet();
      self->schedulePing();
    });
  }

  void pingIfQuiet() {
    if (pinging_ || closing_ || Steady::now() - lastHeard_ < kPingAfter) return;
    pinging_ = true;
    socket_.async_ping({}, [self = shared()](beast::error_code error) {
      self->pinging_ = false;
      if (error) self->end();
    });
  }

  void end() {
    if (ended_) return;
    ended_ = true;
    pinger_.cancel();
    unsent_.clear();
    if (number_) {
      server_.strike(*number_);
      server_.events().disconnected(*number_);
    }
  }

  Server& server_;
  Server::SlotTicket ticket_;
  websocket::stream<Stream> socket_;
  beast::flat_buffer incoming_;
  asio::steady_timer pinger_;
  std::deque<std::shared_ptr<const std::vector<std::uint8_t>>> unsent_;
  std::optional<Connection> number_;
  Steady::time_point lastHeard_;
  bool writing_ = false;
  bool pinging_ = false;
  bool paused_ = false;
  bool closing_ = false;
  bool closeSent_ = false;
  bool ended_ = false;
  websocket::close_code closeCode_ = websocket::close_code::normal;
};

// A connection from its accept to its end or its upgrade: the page's files, one request at a
// time.
template <class Stream>
class PageVisit final : public std::enable_shared_from_this<PageVisit<Stream>>, public Cuttable {
 public:
  PageVisit(Server& server, Server::SlotTicket ticket, Stream stream)
      : server_(server), ticket_(std::move(ticket)), stream_(std::move(stream)) {
    ticket_.slot().owner = this;
  }

  void start() {
    beast::get_lowest_layer(stream_).expires_after(kHandshakeLimit);
    if constexpr (kSecure<Stream>) {
      stream_.async_handshake(asio::ssl::stream_base::server,
                              [self = this->shared_from_this()](beast::error_code error) {
                                if (error) return self->cut();
                                self->readRequest();
                              });
    } else {
      readRequest();
    }
  }

  void cut() override {
    ticket_.slot().leaving = true;
    beast::error_code ignored;
    beast::get_lowest_layer(stream_).socket().close(ignored);
  }

  void goodbye() override { cut(); }

 private:
  void readRequest() {
    // The first request's time started at the accept; each later one has its own.
    if (served_ > 0) beast::get_lowest_layer(stream_).expires_after(kKeepAliveLimit);
    parser_.emplace();
    // Only the head is read: a request with a body is refused before any of the body is.
    parser_->header_limit(static_cast<std::uint32_t>(kLongestRequestHead));
    http::async_read_header(
        stream_, buffer_, *parser_,
        [self = this->shared_from_this()](beast::error_code error, std::size_t) {
          self->requestRead(error);
        });
  }

  void requestRead(beast::error_code error) {
    if (error == http::error::header_limit || error == http::error::buffer_overflow) {
      return refuse(http::status::request_header_fields_too_large);
    }
    if (error == beast::error::timeout || error == http::error::end_of_stream ||
        error == asio::error::operation_aborted || error == asio::error::eof ||
        error == asio::error::connection_reset) {
      return cut();
    }
    if (error) return refuse(http::status::bad_request);
    const auto& request = parser_->get();
    if (request.method() != http::verb::get && request.method() != http::verb::head) {
      return refuse(http::status::method_not_allowed);
    }
    if (!parser_->is_done()) return refuse(http::status::bad_request);
    if (websocket::is_upgrade(request)) return upgrade();
    serve();
  }

  void upgrade() {
    const auto& request = parser_->get();
    if (pathOf(request.target()) != "/play") return refuse(http::status::not_found);
    if (!fromTheHostsPage(request, kSecure<Stream>)) return refuse(http::status::forbidden);
    if (!server_.acceptingMachines()) return refuse(http::status::service_unavailable);
    auto machine =
        std::make_shared<MachineSocket<Stream>>(server_, std::move(ticket_), std::move(stream_));
    machine->open(parser_->release());
  }

  void serve() {
    const auto& request = parser_->get();
    const SiteFile* file = server_.site().find(request.target());
    if (file == nullptr || pathOf(request.target()) == "/play") {
      return refuse(http::status::not_found);
    }
    ++served_;
    auto& response = response_.emplace(http::status::ok, request.version());
    response.set(http::field::content_type, file->contentType);
    // A new build of the page reaches the player at the next visit.
    response.set(http::field::cache_control, "no-cache");
    response.set("X-Content-Type-Options", "nosniff");
    response.content_length(file->bytes.size());
    if (request.method() == http::verb::get) {
      response.body() =
          http::span_body<const char>::value_type{file->bytes.data(), file->bytes.size()};
    }
    response.keep_alive(request.keep_alive() && served_ < kMostRequestsPerConnection);
    const bool again = response.keep_alive();
    beast::get_lowest_layer(stream_).expires_after(kAnswerLimit);
    http::async_write(
        stream_, response,
        [self = this->shared_from_this(), again](beast::error_code error, std::size_t) {
          if (error) return self->cut();
          if (again) return self->readRequest();
          self->finish();
        });
  }

  // A plain status, and the connection closed.
  void refuse(http::status status) {
    auto& response = response_.emplace(status, 11);
    response.set(http::field::content_type, "text/plain; charset=utf-8");
    if (status == http::status::method_not_allowed) response.set(http::field::allow, "GET, HEAD");
    reason_ = std::string{http::obsolete_reason(status)} + "\n";
    response.body() = http::span_body<const char>::value_type{reason_.data(), reason_.size()};
    response.content_length(reason_.size());
    response.keep_alive(false);
    beast::get_lowest_layer(stream_).expires_after(kHandshakeLimit);
    http::async_write(stream_, response,
                      [self = this->shared_from_this()](beast::error_code error, std::size_t) {
                        if (error) return self->cut();
                        self->finish();
                      });
  }

  // Ends the connection after its last answer. What the client still sends is read and dropped
  // for a moment, since closing with bytes unread would reset the connection and could take the
  // answer with it.
  void finish() {
    if constexpr (kSecure<Stream>) {
      beast::get_lowest_layer(stream_).expires_after(kLingerLimit);
      stream_.async_shutdown([self = this->shared_from_this()](beast::error_code) { self->cut(); });
    } else {
      beast::error_code ignored;
      beast::get_lowest_layer(stream_).socket().shutdown(tcp::socket::shutdown_send, ignored);
      beast::get_lowest_layer(stream_).expires_after(kLingerLimit);
      dropUntilClosed();
    }
  }

  void dropUntilClosed() {
    stream_.async_read_some(asio::buffer(dropped_), [self = this->shared_from_this()](
                                                        beast::error_code error, std::size_t) {
      if (error) return self->cut();
      self->dropUntilClosed();
    });
  }

  Server& server_;
  Server::SlotTicket ticket_;
  Stream stream_;
  beast::flat_buffer buffer_{kLongestRequestHead};
  std::optional<http::request_parser<http::empty_body>> parser_;
  std::optional<http::response<http::span_body<const char>>> response_;
  std::string reason_;
  std::array<char, 512> dropped_;
  int served_ = 0;
};

std::optional<asio::ssl::context> tlsContextFor(const WebServerOptions& options) {
  if (!options.tlsCertificate && !options.tlsKey) return std::nullopt;
  if (!options.tlsCertificate || !options.tlsKey) {
    throw std::runtime_error("a TLS certificate and its key go together: give both or neither");
  }
  const auto& certificate = *options.tlsCertificate;
  const auto& key = *options.tlsKey;
  asio::ssl::context context{asio::ssl::context::tls_server};
  context.set_options(asio::ssl::context::default_workarounds | asio::ssl::context::no_sslv2 |
                      asio::ssl::context::no_sslv3 | asio::ssl::context::no_tlsv1 |
                      asio::ssl::context::no_tlsv1_1);
  const auto load = [](const std::filesystem::path& file, std::string_view what, auto&& use) {
    std::error_code missing;
    if (!std::filesystem::is_regular_file(file, missing)) {
      throw std::runtime_error("cannot load the TLS " + std::string{what} + " " + file.string() +
                               ": no such file");
    }
    beast::error_code error;
    use(file.string(), error);
    if (error) {
      throw std::runtime_error("cannot load the TLS " + std::string{what} + " " + file.string() +
                               ": " + error.message());
    }
  };
  load(certificate, "certificate", [&](const std::string& file, beast::error_code& error) {
    context.use_certificate_chain_file(file, error);
  });
  load(key, "key", [&](const std::string& file, beast::error_code& error) {
    context.use_private_key_file(file, asio::ssl::context::pem, error);
  });
  if (SSL_CTX_check_private_key(context.native_handle()) != 1) {
    throw std::runtime_error("the TLS key " + key.string() + " is not the key of the certificate " +
                             certificate.string());
  }
  return context;
}

}  // namespace

WebSocketServer::Impl::Impl(const WebServerOptions& options)
    : site_(options.siteFolder.empty() ? SiteFiles{} : SiteFiles{options.siteFolder}),
      tls_(tlsContextFor(options)),
      events_([this](Connection connection) { resume(connection); }) {
  beast::error_code error;
  const tcp::endpoint endpoint{asio::ip::address_v4::any(), options.port};
  acceptor_.open(endpoint.protocol(), error);
  if (!error) acceptor_.set_option(asio::socket_base::reuse_address(true), error);
  if (!error) acceptor_.bind(endpoint, error);
  if (!error) acceptor_.listen(asio::socket_base::max_listen_connections, error);
  if (error) {
    throw std::runtime_error("cannot open TCP port " + std::to_string(options.port) +
                             " for the page and its machines: is another program using it?");
  }
  port_ = acceptor_.local_endpoint().port();
  acceptNext();
  thread_ = std::thread([this] {
    // A handler that throws (out of memory, say) ends its connection only.
    for (;;) {
      try {
        io_.run();
        return;
      } catch (const std::exception&) {
      }
    }
  });
}

WebSocketServer::Impl::~Impl() {
  asio::post(io_, [this] { stop(); });
  thread_.join();
  finished_ = true;
}

void WebSocketServer::Impl::stop() {
  stopping_ = true;
  beast::error_code ignored;
  acceptor_.close(ignored);
  acceptRetry_.cancel();
  for (Slot& slot : slots_) {
    if (!slot.leaving && slot.owner != nullptr) slot.owner->goodbye();
  }
  goodbyeLimit_.expires_after(kGoodbyeLimit);
  goodbyeLimit_.async_wait([this](beast::error_code error) {
    if (!error) io_.stop();
  });
  if (slots_.empty()) goodbyeLimit_.cancel();
}

void WebSocketServer::Impl::releaseSlot(std::list<Slot>::iterator slot) {
  slots_.erase(slot);
  if (stopping_ && !finished_ && slots_.empty()) goodbyeLimit_.cancel();
}

void WebSocketServer::Impl::acceptNext() {
  acceptor_.async_accept([this](beast::error_code error, tcp::socket socket) {
    if (stopping_ || error == asio::error::operation_aborted) return;
    if (error) {
      // Not at once: whatever made it fail (no file handles left) is still so.
      acceptRetry_.expires_after(kAcceptRetry);
      acceptRetry_.async_wait([this](beast::error_code waited) {
        if (!waited && !stopping_) acceptNext();
      });
      return;
    }
    admit(std::move(socket));
    acceptNext();
  });
}

// Makes room for a connection from `from` within the limits, pushing out the oldest connection
// that is not a machine's (from the same address when that address has its share). False when
// there is none to push out.
bool WebSocketServer::Impl::makeRoomFor(const tcp::endpoint& from) {
  std::size_t inAll = 0;
  std::size_t fromThere = 0;
  Slot* oldest = nullptr;
  Slot* oldestThere = nullptr;
  for (Slot& slot : slots_) {
    if (slot.leaving) continue;
    ++inAll;
    const bool there = slot.from.address() == from.address();
    if (there) ++fromThere;
    if (slot.machine) continue;
    if (oldest == nullptr) oldest = &slot;
    if (there && oldestThere == nullptr) oldestThere = &slot;
  }
  Slot* out = nullptr;
  if (fromThere >= kMostConnectionsPerAddress) {
    if (oldestThere == nullptr) return false;
    out = oldestThere;
  } else if (inAll >= kMostConnections) {
    if (oldest == nullptr) return false;
    out = oldest;
  }
  if (out != nullptr) out->owner->cut();
  return true;
}

void WebSocketServer::Impl::admit(tcp::socket socket) {
  beast::error_code error;
  const tcp::endpoint from = socket.remote_endpoint(error);
  if (error || !makeRoomFor(from)) return;
  socket.set_option(tcp::no_delay(true), error);
  slots_.push_back(Slot{from});
  SlotTicket ticket{*this, std::prev(slots_.end())};
  TcpStream stream{CountedWrites{}, std::move(socket)};
  if (tls_) {
    std::make_shared<PageVisit<TlsStream>>(*this, std::move(ticket),
                                           TlsStream{std::move(stream), *tls_})
        ->start();
  } else {
    std::make_shared<PageVisit<TcpStream>>(*this, std::move(ticket), std::move(stream))->start();
  }
}

void WebSocketServer::Impl::enlist(Connection connection, const std::weak_ptr<MachineLink>& link) {
  machines_[connection] = link;
}

void WebSocketServer::Impl::send(Connection connection, std::vector<std::uint8_t> framed) {
  auto message = std::make_shared<const std::vector<std::uint8_t>>(std::move(framed));
  asio::post(io_, [this, connection, message = std::move(message)]() mutable {
    const auto found = machines_.find(connection);
    if (found == machines_.end()) return;
    if (const auto link = found->second.lock()) link->queue(std::move(message));
  });
}

void WebSocketServer::Impl::disconnect(Connection connection) {
  asio::post(io_, [this, connection] {
    const auto found = machines_.find(connection);
    if (found == machines_.end()) return;
    if (const auto link = found->second.lock()) link->closeWhenSent();
  });
}

void WebSocketServer::Impl::resume(Connection connection) {
  asio::post(io_, [this, connection] {
    const auto found = machines_.find(connection);
    if (found == machines_.end()) return;
    if (const auto link = found->second.lock()) link->resume();
  });
}

std::unique_ptr<WebSocketServer> WebSocketServer::start(const WebServerOptions& options) {
  return std::unique_ptr<WebSocketServer>(new WebSocketServer(std::make_unique<Impl>(options)));
}

WebSocketServer::WebSocketServer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

WebSocketServer::~WebSocketServer() = default;

std::uint16_t WebSocketServer::port() const {
  return impl_->port();
}

bool WebSocketServer::secure() const {
  return impl_->secure();
}

int WebSocketServer::wakeHandle() const {
  return impl_->events().wakeHandle();
}

bool WebSocketServer::poll(NetworkEvent& event) {
  return impl_->events().take(event);
}

void WebSocketServer::send(Connection connection, NetworkChannel channel,
                           std::span<const std::uint8_t> message) {
  if (message.size() > kLargestDatagram || !impl_->events().open(connection)) return;
  std::vector<std::uint8_t> framed;
  framed.reserve(1 + message.size());
  framed.push_back(channel == NetworkChannel::Control ? kControlByte : kInputsByte);
  framed.insert(framed.end(), message.begin(), message.end());
  impl_->send(connection, std::move(framed));
}

void WebSocketServer::disconnect(Connection connection) {
  if (impl_->events().closeByGame(connection)) impl_->disconnect(connection);
}

void WebSocketServer::waitForTraffic(Duration longest) {
  if (longest <= Duration::zero()) return;
  const auto seconds = std::chrono::floor<std::chrono::seconds>(longest);
  const timespec timeout{static_cast<time_t>(seconds.count()),
                         static_cast<long>((longest - seconds).count())};
  pollfd wake{impl_->events().wakeHandle(), POLLIN, 0};
  // A signal ends the wait early, which the caller's deadline allows for.
  ::ppoll(&wake, 1, &timeout, nullptr);
}

Duration WebSocketServer::sinceHeard(Connection connection) const {
  return impl_->events().sinceHeard(connection);
}

Duration WebSocketServer::sinceConnected(Connection connection) const {
  return impl_->events().sinceConnected(connection);
}

std::string WebSocketServer::describe(Connection connection) const {
  return impl_->events().describe(connection);
}

NetworkTotals WebSocketServer::totals() const {
  return impl_->totals();
}

}  // namespace korva
