// The tests' page request on Beast's client side, over plain TCP or TLS.
#include <string>

#include "support/web_client/machine_client.h"

namespace korva {

using web_client::clientTls;
using web_client::kLongestStep;
using web_client::runToEnd;

PageReply fetchPage(std::uint16_t port, const std::string& target, const std::string& method,
                    bool tls, const std::string& accept) {
  asio::io_context io;
  auto tlsContext = clientTls();
  beast::ssl_stream<beast::tcp_stream> secure{io, tlsContext};
  beast::tcp_stream& plain = beast::get_lowest_layer(secure);
  PageReply reply;
  beast::error_code error;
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
  if (request.method() == http::verb::unknown) request.method_string(method);
  request.set(http::field::host, "127.0.0.1:" + std::to_string(port));
  if (!accept.empty()) request.set(http::field::accept, accept);
  beast::flat_buffer buffer;
  http::response_parser<http::string_body> parser;
  parser.body_limit(std::uint64_t{64} * 1024 * 1024);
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
  if (error) return reply;
  const auto& response = parser.get();
  reply.status = response.result_int();
  reply.contentType = std::string{response[http::field::content_type]};
  if (const auto length = response.find(http::field::content_length); length != response.end()) {
    reply.contentLength = std::stoul(std::string{length->value()});
  }
  reply.body = response.body();
  reply.keptAlive = response.keep_alive();
  reply.location = std::string{response[http::field::location]};
  reply.cacheControl = std::string{response[http::field::cache_control]};
  reply.vary = std::string{response[http::field::vary]};
  return reply;
}

}  // namespace korva
