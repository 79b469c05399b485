// Opening the host's ports: ENet's UDP alone, or UDP and TCP on one number.
#include "platform/enet/enet_access.h"

#include <stdexcept>
#include <utility>
#include <vector>

#include "platform/enet/host_network.h"

namespace korva {
namespace {

// A free UDP port may be taken on TCP by another program; so many numbers are tried before
// the host gives up.
constexpr int kPortTries = 20;

}  // namespace

Listening EnetAccess::host(std::uint16_t port) {
  if (!web_) {
    auto network = EnetNetwork::host(library(), port, capacity_);
    const std::uint16_t bound = network->port();
    return {std::move(network), bound};
  }
  for (int attempt = 1;; ++attempt) {
    auto datagrams = EnetNetwork::host(library(), port, capacity_);
    WebServerOptions web = *web_;
    web.port = datagrams->port();
    try {
      auto stream = WebSocketServer::start(web);
      const std::uint16_t bound = datagrams->port();
      std::vector<Transport> transports;
      const int datagramWake = datagrams->socketHandle();
      transports.push_back({std::move(datagrams), datagramWake});
      const int streamWake = stream->wakeHandle();
      transports.push_back({std::move(stream), streamWake});
      return {std::make_unique<HostNetwork>(std::move(transports)), bound};
    } catch (const std::runtime_error&) {
      // A port asked for by number is that one or none; an error that is not the port's
      // (a certificate, the site) comes back each try and is told after the last.
      if (port != 0 || attempt == kPortTries) throw;
    }
  }
}

}  // namespace korva
