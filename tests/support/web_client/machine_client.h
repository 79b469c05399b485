// What the tests' Beast clients of the host's web side share: the bound on every step, the
// runs of their own io_context, TLS without a check of the certificate, and the machine on a
// WebSocket as a template over its stream (plain: test_machine.cpp, TLS:
// tls_test_machine.cpp).
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/websocket/beast.h"
#include "support/web_client.h"

namespace korva {

namespace web_client {

inline constexpr auto kLongestStep = std::chrono::seconds{5};

// Runs what was started on `io` to its end; every operation has its own time limit.
inline void runToEnd(asio::io_context& io) {
  io.restart();
  io.run();
}

inline asio::ssl::context clientTls() {
  asio::ssl::context context{asio::ssl::context::tls_client};
  context.set_verify_mode(asio::ssl::verify_none);
  return context;
}

}  // namespace web_client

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

namespace web_client {

template <class Next>
class MachineClient final : public TestMachine::Impl {
 public:
  MachineClient(std::uint16_t port, const MachineOptions& options) : socket_(makeNext()) {
    beast::tcp_stream& plain = beast::get_lowest_layer(socket_);
    plain.expires_after(kLongestStep);
    beast::error_code error;
    const auto from = asio::ip::make_address_v4(options.from);
    if (!from.is_loopback()) throw std::invalid_argument("the tests stay on loopback addresses");
    plain.socket().open(tcp::v4());
    plain.socket().bind(tcp::endpoint{from, 0});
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
    socket_.async_write(bytes, [&](beast::error_code e, std::size_t) { error = e; });
    runToEnd(io_);
    beast::get_lowest_layer(socket_).expires_never();
  }

  asio::io_context io_;
  asio::ssl::context tls_ = clientTls();
  websocket::stream<Next> socket_;
};

using PlainStream = beast::tcp_stream;
using SecureStream = beast::ssl_stream<beast::tcp_stream>;

std::unique_ptr<TestMachine::Impl> plainMachine(std::uint16_t port, const MachineOptions& options);
std::unique_ptr<TestMachine::Impl> secureMachine(std::uint16_t port, const MachineOptions& options);

}  // namespace web_client
}  // namespace korva
