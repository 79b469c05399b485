// A connection on the host's web side from its accept to its end or its upgrade: the page's
// files, one request at a time. A template over the stream, built for plain TCP
// (page_visit.cpp) and TLS (tls_page_visit.cpp).
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "platform/kept_replays.h"
#include "platform/websocket/web_side.h"
#include "platform/websocket_framing.h"

namespace korva::web_side {

// The Origin a browser sends names the site whose page opened the socket: it must be the
// host's own (page_origins.h). The Host header proves nothing, since a page can rebind its own
// name to the host's address.
inline bool fromTheHostsPage(const RequestHead& request, const PageOrigins& own, bool secure) {
  const auto origin = request.find(http::field::origin);
  if (origin == request.end()) return fromOwnPage(std::nullopt, own, secure);
  return fromOwnPage(std::string_view{origin->value().data(), origin->value().size()}, own, secure);
}
// A connection from its accept to its end or its upgrade: the page's files, one request at a
// time.
template <class Stream>
class PageVisit final : public std::enable_shared_from_this<PageVisit<Stream>>, public Cuttable {
 public:
  PageVisit(Server& server, Server::SlotTicket ticket, Stream stream)
      : server_(server),
        ticket_(std::move(ticket)),
        stream_(std::move(stream)),
        wordLimit_(beast::get_lowest_layer(stream_).get_executor()) {
    ticket_.slot().owner = this;
  }

  void start() {
    waitForWord(kFirstWordLimit, [](PageVisit& visit) {
      beast::get_lowest_layer(visit.stream_).expires_after(kHandshakeLimit);
      if constexpr (kSecure<Stream>) {
        visit.stream_.async_handshake(asio::ssl::stream_base::server,
                                      [self = visit.shared_from_this()](beast::error_code error) {
                                        if (error) return self->cut();
                                        self->readRequest();
                                      });
      } else {
        visit.readRequest();
      }
    });
  }

  void cut() override {
    ticket_.slot().leaving = true;
    waitingForWord_ = false;
    wordLimit_.cancel();
    beast::error_code ignored;
    beast::get_lowest_layer(stream_).socket().close(ignored);
  }

  void goodbye() override { cut(); }

 private:
  // Until the client sends something, within `limit`, the visit may give way to a newcomer;
  // then `then(*this)`. Nothing is read here: the bytes stay for the handshake or the request.
  template <class Then>
  void waitForWord(Steady::duration limit, Then then) {
    ticket_.slot().idle = true;
    waitingForWord_ = true;
    wordLimit_.expires_after(limit);
    wordLimit_.async_wait([self = this->shared_from_this()](beast::error_code error) {
      if (!error && self->waitingForWord_) self->cut();
    });
    beast::get_lowest_layer(stream_).socket().async_wait(
        tcp::socket::wait_read, [self = this->shared_from_this(), then](beast::error_code error) {
          if (!self->waitingForWord_) return;
          self->waitingForWord_ = false;
          self->wordLimit_.cancel();
          if (error) return self->cut();
          self->ticket_.slot().idle = false;
          then(*self);
        });
  }

  // Bytes of the next request already here, taken from the socket with the last one's.
  bool requestWaiting() {
    if (buffer_.size() > 0) return true;
    if constexpr (kSecure<Stream>) return SSL_pending(stream_.native_handle()) > 0;
    return false;
  }

  void readRequest() {
    // The first request's time started with its first bytes; a later one, kept alive, has its
    // own from its first bytes on.
    if (served_ > 0 && !requestWaiting()) {
      return waitForWord(kKeepAliveLimit, [](PageVisit& visit) {
        beast::get_lowest_layer(visit.stream_).expires_after(kHandshakeLimit);
        visit.readHead();
      });
    }
    if (served_ > 0) beast::get_lowest_layer(stream_).expires_after(kHandshakeLimit);
    readHead();
  }

  void readHead() {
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
    if (!fromTheHostsPage(request, server_.origins(), kSecure<Stream>)) {
      return refuse(http::status::forbidden);
    }
    if (!server_.acceptingMachines() || !server_.makeRoomForMachine(ticket_.slot())) {
      return refuse(http::status::service_unavailable);
    }
    openMachine(server_, std::move(ticket_), std::move(stream_), parser_->release());
  }

  void serve() {
    const auto& request = parser_->get();
    const KeptReplayPath kept = keptReplayPath(pathOf(request.target()));
    if (kept.kind != KeptReplayPath::Kind::Elsewhere) return serveKeptReplay(kept);
    if (server_.answers() != nullptr) {
      if (auto answer = server_.answers()->answer(pathOf(request.target()))) {
        return answerWith(std::move(*answer));
      }
    }
    const SiteFile* file = server_.site().find(request.target());
    if (file == nullptr || pathOf(request.target()) == kMachinePath) {
      return refuse(http::status::not_found);
    }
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
    writeAnswer(request.keep_alive());
  }

  // A short link's replay: its recording, kept in memory and never looked for on disk, or for a
  // browser that opens the link, the page that replays it. The answer depends on the Accept a
  // request has, so caches are told so, and never keep it: it changes as the session goes and
  // is gone once its time is over.
  void serveKeptReplay(const KeptReplayPath& kept) {
    const auto& request = parser_->get();
    if (kept.kind == KeptReplayPath::Kind::NoName) return refuse(http::status::not_found);
    const std::string& name = kept.name->text();
    const auto accept = request.find(http::field::accept);
    const bool browserOpensIt =
        accept != request.end() &&
        std::string_view{accept->value().data(), accept->value().size()}.find("text/html") !=
            std::string_view::npos;
    keptReplay_ = server_.replays() != nullptr ? server_.replays()->find(*kept.name) : nullptr;
    auto& response = response_.emplace(http::status::ok, request.version());
    response.set(http::field::cache_control, "no-store");
    response.set(http::field::vary, "Accept");
    response.set("X-Content-Type-Options", "nosniff");
    if (browserOpensIt) {
      // Relative, so that it holds behind a proxy that serves the page under a folder of its own.
      response.result(http::status::see_other);
      response.set(http::field::location, "../?kept=" + name);
      keptReplay_ = nullptr;
      reason_.clear();
    } else if (keptReplay_ == nullptr) {
      response.result(http::status::not_found);
      reason_ = "this replay is no longer kept\n";
    }
    const std::string& bytes = keptReplay_ != nullptr ? *keptReplay_ : reason_;
    response.set(http::field::content_type, "text/plain; charset=utf-8");
    response.content_length(bytes.size());
    if (request.method() == http::verb::get) {
      response.body() = http::span_body<const char>::value_type{bytes.data(), bytes.size()};
    }
    writeAnswer(request.keep_alive());
  }

  // The answer made ready in response_, the connection kept for the next request when both ends
  // want it.
  void writeAnswer(bool clientKeepsAlive) {
    ++served_;
    auto& response = *response_;
    response.keep_alive(clientKeepsAlive && served_ < kMostRequestsPerConnection);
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
    reason_ = std::move(answer.body);
    auto& response = response_.emplace(static_cast<http::status>(answer.status), request.version());
    response.set(http::field::content_type, answer.contentType);
    response.set(http::field::cache_control, "no-store");
    response.set("X-Content-Type-Options", "nosniff");
    response.content_length(reason_.size());
    if (request.method() == http::verb::get) {
      response.body() = http::span_body<const char>::value_type{reason_.data(), reason_.size()};
    }
    writeAnswer(request.keep_alive());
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
    ticket_.slot().idle = true;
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
  asio::steady_timer wordLimit_;
  bool waitingForWord_ = false;
  beast::flat_buffer buffer_{kLongestRequestHead};
  std::optional<http::request_parser<http::empty_body>> parser_;
  std::optional<http::response<http::span_body<const char>>> response_;
  std::string reason_;
  // The recording being sent, held whole until it has gone whatever the game keeps meanwhile.
  std::shared_ptr<const std::string> keptReplay_;
  std::array<char, 512> dropped_;
  int served_ = 0;
};

}  // namespace korva::web_side
