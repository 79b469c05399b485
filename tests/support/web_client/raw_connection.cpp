// The tests' raw TCP connection to the host's web side, on POSIX sockets: exactly the bytes it
// is given, each wait bounded.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>

#include "support/web_client.h"

namespace korva {
namespace {

using Steady = std::chrono::steady_clock;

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

}  // namespace

RawConnection::RawConnection(std::uint16_t port, const std::string& from) {
  socket_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (socket_ < 0) throw std::runtime_error(std::string{"socket: "} + std::strerror(errno));
  const sockaddr_in local = loopback(from, 0);
  const sockaddr_in remote = loopback("127.0.0.1", port);
  if (::bind(socket_, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0 ||
      ::connect(socket_, reinterpret_cast<const sockaddr*>(&remote), sizeof remote) != 0) {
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
    if (::poll(&readable, 1, static_cast<int>(std::max<long long>(left, 0))) <= 0) continue;
    std::array<char, 4096> buffer;
    const auto size = ::recv(socket_, buffer.data(), buffer.size(), 0);
    if (size < 0 && errno == EINTR) continue;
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

}  // namespace korva
