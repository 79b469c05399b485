// A machine's WebSocket on the host's web side, from the upgrade to its end: the game's
// messages behind their channel's byte both ways, pings while it is quiet, its sends queued
// and bounded. A template over the stream, built for plain TCP (machine_socket.cpp) and TLS
// (tls_machine_socket.cpp).
#pragma once

#include <deque>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "platform/websocket/web_side.h"
#include "platform/websocket_framing.h"

namespace korva::web_side {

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
    // Silent until its first message: a newcomer from its address may push it out meanwhile.
    ticket_.slot().idle = true;
  }

  void open(RequestHead request) {
    beast::get_lowest_layer(socket_).rate_policy().countInto(&server_.bytesSent());
    beast::get_lowest_layer(socket_).expires_never();
    websocket::stream_base::timeout timeouts{};
    timeouts.handshake_timeout = kHandshakeLimit;
    timeouts.idle_timeout = kMachineSilenceLimit;
    timeouts.keep_alive_pings = false;
    socket_.set_option(timeouts);
    socket_.binary(true);
    socket_.auto_fragment(false);
    socket_.read_message_max(kLargestFramedMessage);
    socket_.control_callback([this](websocket::frame_type kind, beast::string_view) {
      heard();
      if (kind == websocket::frame_type::ping) countPing();
    });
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
    ticket_.slot().idle = false;
    const auto bytes = incoming_.cdata();
    const auto* data = static_cast<const std::uint8_t*>(bytes.data());
    const std::size_t size = bytes.size();
    if (!socket_.got_binary()) {
      close(websocket::close_code::unknown_data);
      return;
    }
    const auto message = unframedMessage({data, size});
    if (!message) {
      close(websocket::close_code::protocol_error);
      return;
    }
    const bool more = server_.events().received(*number_, message->channel, message->bytes);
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
    // Counted as it goes to TCP, so that whoever has read it finds it counted.
    server_.countPacket();
    socket_.async_write(bytes, [self = shared(), message = std::move(message)](
                                   beast::error_code error, std::size_t) { self->written(error); });
  }

  void written(beast::error_code error) {
    writing_ = false;
    if (error) {
      end();
      return;
    }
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
    // No longer a machine of its address's, and not kept long by a client that never answers.
    ticket_.slot().closing = true;
    websocket::stream_base::timeout timeouts{};
    timeouts.handshake_timeout = kLingerLimit;
    timeouts.idle_timeout = kMachineSilenceLimit;
    timeouts.keep_alive_pings = false;
    socket_.set_option(timeouts);
    socket_.async_close(code, [self = shared()](beast::error_code) { self->cut(); });
  }

  // Pings are answered by the stream itself, each with a write: a connection that sends more
  // than a browser ever does is cut, after the read that brought them.
  void countPing() {
    const auto now = Steady::now();
    const std::chrono::duration<double> since = now - pingsCountedAt_;
    pingsCountedAt_ = now;
    pingAllowance_ = std::min(kMostPingsAtOnce, pingAllowance_ + since.count() * kPingsPerSecond);
    pingAllowance_ -= 1;
    if (pingAllowance_ < 0 && !pingFlood_) {
      pingFlood_ = true;
      asio::post(socket_.get_executor(), [self = shared()] { self->cut(); });
    }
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
  double pingAllowance_ = kMostPingsAtOnce;
  Steady::time_point pingsCountedAt_ = Steady::now();
  bool pingFlood_ = false;
  bool writing_ = false;
  bool pinging_ = false;
  bool paused_ = false;
  bool closing_ = false;
  bool closeSent_ = false;
  bool ended_ = false;
  websocket::close_code closeCode_ = websocket::close_code::normal;
};

template <class Stream>
void openMachineOn(Server& server, Server::SlotTicket ticket, Stream stream, RequestHead request) {
  auto machine =
      std::make_shared<MachineSocket<Stream>>(server, std::move(ticket), std::move(stream));
  machine->open(std::move(request));
}

}  // namespace korva::web_side
