// The tests' web clients: POSIX sockets for the raw one, Beast's client side for the others,
// each waiting at most a bounded time for anything.
#include "support/web_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace korva {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using Steady = std::chrono::steady_clock;

// Gives the tests a raw socket, a single page request and a WebSocket machine, each blocking its
// caller until a step is over. The Beast clients start one asynchronous operation at a time and
// run their own io_context until it has finished; the handler leaves its error in a local variable
// that is read next, and the TCP stream's timer ends a step that hangs. TestMachine forwards to a
// client chosen by `tls`, whose `open` flag decides whether later sends and receives do anything.
// This constant bounds the steps for which the caller gives no limit.
constexpr auto kLongestStep = std::chrono::seconds{5};

sockaddr_in loopback(const std::string& address, std::uint16_t port) {
  sockaddr_in where{};
  where.sin_family = AF_INET;
  where.sin_port = htons(port);
  if (::inet_pton(AF_INET, address.c_str(), &where.sin_addr) != 1 ||
      (ntohl(where.sin_addr.s_addr) >> 24) != 127) {
    throw std::invalid_argument("the tests stay on loopback addresses, not " + address);
  }
  return where;
}

// Runs what was started on `io` to its end; every operation has its own time limit.
void runToEnd(asio::io_context& io) {
  // A context that has run out of work stays stopped, and without the restart the next run would
  // return at once with its operation undone.
  io.restart();
  io.run();
}

asio::ssl::context clientTls() {
  asio::ssl::context context{asio::ssl::context::tls_client};
  context.set_verify_mode(asio::ssl::verify_none);
  return context;
}

}  // namespace

RawConnection::RawConnection(std::uint16_t port, const std::string& from) {
  socket_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (socket_ < 0) throw std::runtime_error(std::string{"socket: "} + std::strerror(errno));
  // Port 0 lets the system choose the local port; binding to `from` sets the address the server
  // sees.
  const sockaddr_in local = loopback(from, 0);
  const sockaddr_in remote = loopback("127.0.0.1", port);
  if (::bind(socket_, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0 ||
      ::connect(socket_, reinterpret_cast<const sockaddr*>(&remote), sizeof remote) != 0) {
    // The reason is copied before the close, which may change errno. The socket is closed by hand
    // because no destructor runs when a constructor throws.
    const std::string why = std::strerror(errno);
    ::close(socket_);
    throw std::runtime_error("cannot connect to 127.0.0.1:" + std::to_string(port) + ": " + why);
  }
}

RawConnection::~RawConnection() {
  ::close(socket_);
}

bool RawConnection::write(std::string_view bytes) {
  while (!bytes.empty() && !closed_) {
    // Without MSG_NOSIGNAL, writing to a connection the peer has closed would raise SIGPIPE and
    // end the test program. The call may take only part: of 10 bytes with 4 taken, 6 go round
    // again.
    const auto sent = ::send(socket_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent < 0) {
      if (errno == EINTR) continue;
      closed_ = true;
      break;
    }
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return !closed_;
}

std::string RawConnection::readUntilClosed(WaitLimit limit) {
  std::string got;
  const auto until = Steady::now() + limit;
  // Looks at least once, even with no time to wait.
  for (bool first = true; !closed_; first = false) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(until - Steady::now()).count();
    if (left <= 0 && !first) break;
    pollfd readable{socket_, POLLIN, 0};
    // Nothing to read yet, or an interrupted wait: the loop's own clock decides whether to look
    // again.
    if (::poll(&readable, 1, static_cast<int>(std::max<long long>(left, 0))) <= 0) continue;
    std::array<char, 4096> buffer;
    const auto size = ::recv(socket_, buffer.data(), buffer.size(), 0);
    if (size < 0 && errno == EINTR) continue;
    // Zero is the server's orderly end and a negative size a broken connection; both count as
    // closed, and what came before is still returned.
    if (size <= 0) {
      closed_ = true;
      break;
    }
    got.append(buffer.data(), static_cast<std::size_t>(size));
  }
  return got;
}

bool RawConnection::closedWithin(WaitLimit limit) {
  readUntilClosed(limit);
  return closed_;
}

PageReply fetchPage(std::uint16_t port, const std::string& target, const std::string& method,
                    bool tls) {
  asio::io_context io;
  auto tlsContext = clientTls();
  beast::ssl_stream<beast::tcp_stream> secure{io, tlsContext};
  // The TCP stream inside the TLS one. Without `tls` the request goes over it directly and the TLS
  // layer is left unused.
  beast::tcp_stream& plain = beast::get_lowest_layer(secure);
  PageReply reply;
  beast::error_code error;
  // Set once and not renewed, so connecting, the TLS handshake, the request and the answer share
  // these five seconds.
  plain.expires_after(kLongestStep);
  plain.async_connect(tcp::endpoint{asio::ip::make_address_v4("127.0.0.1"), port},
                      [&](beast::error_code e) { error = e; });
  runToEnd(io);
  if (error) return reply;
  if (tls) {
    secure.async_handshake(asio::ssl::stream_base::client, [&](beast::error_code e) { error = e; });
    runToEnd(io);
    if (error) return reply;
  }
  http::request<http::empty_body> request{http::string_to_verb(method), target, 11};
  // A method Beast has no verb for, such as BREW, is sent as its own text.
  if (request.method() == http::verb::unknown) request.method_string(method);
  request.set(http::field::host, "127.0.0.1:" + std::to_string(port));
  beast::flat_buffer buffer;
  http::response_parser<http::string_body> parser;
  // Beast's default limit for a response body is 8 MB, and a longer answer would fail the read.
  parser.body_limit(std::uint64_t{64} * 1024 * 1024);
  // An answer to HEAD may name a Content-Length with no body after it; the parser must stop at the
  // header or it would wait for those bytes.
  if (request.method() == http::verb::head) parser.skip(true);
  const auto exchange = [&](auto& stream) {
    http::async_write(stream, request, [&](beast::error_code e, std::size_t) { error = e; });
    runToEnd(io);
    if (error) return;
    http::async_read(stream, buffer, parser, [&](beast::error_code e, std::size_t) { error = e; });
    runToEnd(io);
  };
  if (tls) {
    exchange(secure);
  } else {
    exchange(plain);
  }
  // An answer cut short is dropped whole, so the status stays 0.
  if (error) return reply;
  const auto& response = parser.get();
  reply.status = response.result_int();
  reply.contentType = std::string{response[http::field::content_type]};
  if (const auto length = response.find(http::field::content_length); length != response.end()) {
    reply.contentLength = std::stoul(std::string{length->value()});
  }
  reply.body = response.body();
  // Read from the answer's HTTP version and Connection header, not by watching the socket.
  reply.keptAlive = response.keep_alive();
  return reply;
}

// The common face of the plain and the TLS client, so that TestMachine can hold either without
// Beast in its header.
class TestMachine::Impl {
 public:
  virtual ~Impl() = default;
  virtual void sendBinary(std::span<const std::uint8_t> bytes) = 0;
  virtual void sendText(std::string_view text) = 0;
  virtual void sendRaw(std::string_view bytes) = 0;
  virtual std::optional<std::vector<std::uint8_t>> receive(WaitLimit limit) = 0;
  virtual void close() = 0;
  bool open = false;
  bool timedOut = false;  // the last wait ran out (and so ended the connection)
  unsigned refusal = 0;
};

namespace {

// `Next` is the layer beneath the WebSocket: a TCP stream, or a TLS stream over one. A step that
// fails in the constructor leaves `open` false.
template <class Next>
class MachineClient final : public TestMachine::Impl {
 public:
  MachineClient(std::uint16_t port, const MachineOptions& options) : socket_(makeNext()) {
    beast::tcp_stream& plain = beast::get_lowest_layer(socket_);
    plain.expires_after(kLongestStep);
    beast::error_code error;
    plain.async_connect(tcp::endpoint{asio::ip::make_address_v4("127.0.0.1"), port},
                        [&](beast::error_code e) { error = e; });
    runToEnd(io_);
    if (error) return;
    if constexpr (std::is_same_v<Next, beast::ssl_stream<beast::tcp_stream>>) {
      socket_.next_layer().async_handshake(asio::ssl::stream_base::client,
                                           [&](beast::error_code e) { error = e; });
      runToEnd(io_);
      if (error) return;
    }
    socket_.set_option(websocket::stream_base::decorator([&](websocket::request_type& request) {
      if (options.origin) request.set(http::field::origin, *options.origin);
    }));
    websocket::response_type response;
    const std::string host = options.host.value_or("127.0.0.1:" + std::to_string(port));
    socket_.async_handshake(response, host, options.target,
                            [&](beast::error_code e) { error = e; });
    runToEnd(io_);
    plain.expires_never();
    // The server's answer is kept even when the handshake fails: a 403 sets the error, so `open`
    // is false and this is 403. A machine let in has 101 here.
    refusal = response.result_int();
    open = !error;
    if (open) socket_.binary(true);
  }

  void sendBinary(std::span<const std::uint8_t> bytes) override {
    socket_.binary(true);
    write(asio::buffer(bytes.data(), bytes.size()));
  }

  void sendText(std::string_view text) override {
    socket_.text(true);
    write(asio::buffer(text.data(), text.size()));
    socket_.binary(true);
  }

  void sendRaw(std::string_view bytes) override {
    beast::get_lowest_layer(socket_).expires_after(kLongestStep);
    // Written to the layer just below the WebSocket, so under TLS the bytes are still encrypted.
    // How the server takes them shows in a later receive.
    asio::async_write(socket_.next_layer(), asio::buffer(bytes.data(), bytes.size()),
                      [](beast::error_code, std::size_t) {});
    runToEnd(io_);
  }

  std::optional<std::vector<std::uint8_t>> receive(WaitLimit limit) override {
    if (!open) return std::nullopt;
    beast::flat_buffer buffer;
    beast::error_code error;
    beast::get_lowest_layer(socket_).expires_after(limit);
    socket_.async_read(buffer, [&](beast::error_code e, std::size_t) { error = e; });
    runToEnd(io_);
    beast::get_lowest_layer(socket_).expires_never();
    // A timeout closes the TCP stream under the WebSocket, so it ends the connection like any
    // other error; `timedOut` keeps the two apart for closedWithin.
    if (error) {
      open = false;
      timedOut = error == beast::error::timeout;
      return std::nullopt;
    }
    const auto* data = static_cast<const std::uint8_t*>(buffer.cdata().data());
    return std::vector<std::uint8_t>{data, data + buffer.size()};
  }

  void close() override {
    if (!open) return;
    beast::get_lowest_layer(socket_).expires_after(kLongestStep);
    // Waits for the server's side of the closing handshake too, within the time limit; the machine
    // counts as closed whatever comes of it.
    socket_.async_close(websocket::close_code::normal, [](beast::error_code) {});
    runToEnd(io_);
    open = false;
  }

 private:
  Next makeNext() {
    if constexpr (std::is_same_v<Next, beast::tcp_stream>) {
      return Next{io_};
    } else {
      return Next{io_, tls_};
    }
  }

  void write(asio::const_buffer bytes) {
    if (!open) return;
    beast::error_code error;
    beast::get_lowest_layer(socket_).expires_after(kLongestStep);
    // The error is not passed on and `open` stays as it was: a broken connection is noticed by the
    // next receive.
    socket_.async_write(bytes, [&](beast::error_code e, std::size_t) { error = e; });
    runToEnd(io_);
    beast::get_lowest_layer(socket_).expires_never();
  }

  // The context and the TLS settings must stand before `socket_`: members are built in this order,
  // and makeNext uses them to build it.
  asio::io_context io_;
  asio::ssl::context tls_ = clientTls();
  websocket::stream<Next> socket_;
};

}  // namespace

TestMachine::TestMachine(std::uint16_t port, const MachineOptions& options) {
  if (options.tls) {
    impl_ = std::make_unique<MachineClient<beast::ssl_stream<beast::tcp_stream>>>(port, options);
  } else {
    impl_ = std::make_unique<MachineClient<beast::tcp_stream>>(port, options);
  }
}

// Defaulted here, where Impl is complete, as the unique_ptr needs to delete it.
TestMachine::~TestMachine() = default;

bool TestMachine::open() const {
  return impl_->open;
}

unsigned TestMachine::refusal() const {
  return impl_->refusal;
}

void TestMachine::sendBinary(std::span<const std::uint8_t> bytes) {
  impl_->sendBinary(bytes);
}

void TestMachine::sendText(std::string_view text) {
  impl_->sendText(text);
}

void TestMachine::sendRaw(std::string_view bytes) {
  impl_->sendRaw(bytes);
}

std::optional<std::vector<std::uint8_t>> TestMachine::receive(WaitLimit limit) {
  return impl_->receive(limit);
}

bool TestMachine::closedWithin(WaitLimit limit) {
  const auto until = Steady::now() + limit;
  while (impl_->open && Steady::now() < until) {
    // Each message uses up part of the limit: with 1000 ms, one that comes after 300 leaves 700
    // for the next wait.
    impl_->receive(std::chrono::duration_cast<WaitLimit>(until - Steady::now()));
  }
  // A wait that runs out clears `open` as well, so without `timedOut` a silent server would pass
  // for one that closed.
  return !impl_->open && !impl_->timedOut;
}

void TestMachine::close() {
  impl_->close();
}

}  // namespace korva
