// The web side on Boost.Beast over Asio: one thread runs the listener, the page's requests and
// the machines' WebSockets; the game's thread hands it sends and takes events from it. The
// connections themselves are page_visit.h's and machine_socket.h's.
#include "platform/websocket/websocket_server.h"

#include <poll.h>

#include <chrono>
#include <exception>
#include <stdexcept>
#include <utility>

#include "platform/websocket/web_side.h"
#include "platform/websocket_framing.h"

namespace korva {

using namespace web_side;

WebSocketServer::Impl::Impl(const WebServerOptions& options)
    : site_(options.siteFolder.empty() ? SiteFiles{} : SiteFiles{options.siteFolder}),
      replays_(options.replays),
      origins_(options.origins),
      answers_(options.answers),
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

// The connections as the limits see them, the one given left out, and the slots they are.
struct Places {
  std::vector<ConnectionPlace> places;
  std::vector<Slot*> slots;
};
Places placesOf(std::list<Slot>& slots, const Slot* leftOut) {
  Places all;
  for (Slot& slot : slots) {
    if (slot.leaving || &slot == leftOut) continue;
    // A machine being closed counts for no address's share, only in all.
    const std::string address = slot.closing ? std::string{} : slot.from.address().to_string();
    all.places.push_back({address, slot.machine, slot.idle});
    all.slots.push_back(&slot);
  }
  return all;
}

// Makes room for a connection from `from` within the limits (connection_limits.h), pushing
// out an idle one. False when there is none to push out.
bool WebSocketServer::Impl::makeRoomFor(const tcp::endpoint& from) {
  const Places all = placesOf(slots_, nullptr);
  const Room room = roomFor(all.places, from.address().to_string(), false);
  if (room.pushOut) all.slots[*room.pushOut]->owner->cut();
  return !room.refused;
}

bool WebSocketServer::Impl::makeRoomForMachine(const Slot& slot) {
  const Places all = placesOf(slots_, &slot);
  const Room room = roomFor(all.places, slot.from.address().to_string(), true);
  if (room.pushOut) all.slots[*room.pushOut]->owner->cut();
  return !room.refused;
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
    visitPage(*this, std::move(ticket), std::move(stream), *tls_);
  } else {
    visitPage(*this, std::move(ticket), std::move(stream));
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
  impl_->send(connection, framedMessage(channel, message));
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
