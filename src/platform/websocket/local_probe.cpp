// Asking a server on this machine over HTTP, or HTTPS when it speaks only that.
#include "platform/websocket/local_probe.h"

#include <optional>

#include "platform/websocket/beast.h"

namespace korva {
namespace {

constexpr std::size_t kLongestAnswer = 64 * 1024;

// One GET over a fresh connection; an error when the exchange failed (`refused` when nothing
// listens on the port at all).
LocalProbeReply ask(std::uint16_t port, std::string_view path, std::chrono::milliseconds limit,
                    bool tls, bool& refused) {
  asio::io_context io;
  asio::ssl::context context{asio::ssl::context::tls_client};
  context.set_verify_mode(asio::ssl::verify_none);
  beast::ssl_stream<beast::tcp_stream> secure{io, context};
  beast::tcp_stream& plain = beast::get_lowest_layer(secure);
  LocalProbeReply reply;
  beast::error_code error;
  plain.expires_after(limit);
  plain.async_connect(tcp::endpoint{asio::ip::make_address_v4("127.0.0.1"), port},
                      [&](beast::error_code e) { error = e; });
  io.run();
  io.restart();
  if (error) {
    refused = error == asio::error::connection_refused;
    reply.error =
        "nothing answers on 127.0.0.1:" + std::to_string(port) + " (" + error.message() + ")";
    return reply;
  }
  if (tls) {
    secure.async_handshake(asio::ssl::stream_base::client, [&](beast::error_code e) { error = e; });
    io.run();
    io.restart();
    if (error) {
      reply.error = "no TLS on 127.0.0.1:" + std::to_string(port) + " (" + error.message() + ")";
      return reply;
    }
  }
  http::request<http::empty_body> request{http::verb::get, std::string{path}, 11};
  request.set(http::field::host, "127.0.0.1:" + std::to_string(port));
  request.set(http::field::connection, "close");
  beast::flat_buffer buffer;
  http::response_parser<http::string_body> parser;
  parser.body_limit(kLongestAnswer);
  const auto exchange = [&](auto& stream) {
    http::async_write(stream, request, [&](beast::error_code e, std::size_t) { error = e; });
    io.run();
    io.restart();
    if (error) return;
    http::async_read(stream, buffer, parser, [&](beast::error_code e, std::size_t) { error = e; });
    io.run();
    io.restart();
  };
  if (tls) {
    exchange(secure);
  } else {
    exchange(plain);
  }
  if (error) {
    reply.error = "no answer from 127.0.0.1:" + std::to_string(port) + " (" + error.message() + ")";
    return reply;
  }
  reply.status = parser.get().result_int();
  reply.body = parser.get().body();
  return reply;
}

}  // namespace

LocalProbeReply askLocalServer(std::uint16_t port, std::string_view path,
                               std::chrono::milliseconds limit) {
  bool refused = false;
  LocalProbeReply plain = ask(port, path, limit, false, refused);
  if (plain.status != 0 || refused) return plain;
  // A server with a certificate speaks only TLS on its TCP port: it ends a plain request unread.
  LocalProbeReply secure = ask(port, path, limit, true, refused);
  if (secure.status != 0) return secure;
  return plain;
}

}  // namespace korva
