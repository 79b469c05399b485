// A connection on the host's web side from its accept to its end or its upgrade: the page's
// files, one request at a time. A template over the stream, built for plain TCP
// (page_visit.cpp) and TLS (tls_page_visit.cpp).
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "platform/websocket/web_side.h"
#include "platform/websocket_framing.h"

namespace korva::web_side {

// The Origin a browser sends from the host's own page: its scheme and the Host it asked for.
inline bool fromTheHostsPage(const RequestHead& request, bool secure) {
  const auto origin = request.find(http::field::origin);
  if (origin == request.end()) return true;
  const auto host = request.find(http::field::host);
  if (host == request.end() || host->value().empty()) return false;
  const std::string expected =
      std::string{secure ? "https://" : "http://"} + std::string{host->value()};
  return sameText(origin->value(), expected);
}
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
    if (pathOf(request.target()) != kMachinePath) return refuse(http::status::not_found);
    if (!fromTheHostsPage(request, kSecure<Stream>)) return refuse(http::status::forbidden);
    if (!server_.acceptingMachines()) return refuse(http::status::service_unavailable);
    openMachine(server_, std::move(ticket_), std::move(stream_), parser_->release());
  }

  void serve() {
    const auto& request = parser_->get();
    if (server_.answers() != nullptr) {
      if (auto answer = server_.answers()->answer(pathOf(request.target()))) {
        return answerWith(std::move(*answer));
      }
    }
    const SiteFile* file = server_.site().find(request.target());
    if (file == nullptr || pathOf(request.target()) == kMachinePath) {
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

  // The program's own answer for a path that is no file, never kept by a cache.
  void answerWith(WebAnswer answer) {
    const auto& request = parser_->get();
    ++served_;
    reason_ = std::move(answer.body);
    auto& response = response_.emplace(static_cast<http::status>(answer.status), request.version());
    response.set(http::field::content_type, "text/plain; charset=utf-8");
    response.set(http::field::cache_control, "no-store");
    response.set("X-Content-Type-Options", "nosniff");
    response.content_length(reason_.size());
    if (request.method() == http::verb::get) {
      response.body() = http::span_body<const char>::value_type{reason_.data(), reason_.size()};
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

}  // namespace korva::web_side
