// Network play on ENet, for the machines that have it: ENet starts at the first session opened.
// A host may serve browsers as well, on TCP with the same port number as ENet's UDP.
#pragma once

#include <memory>
#include <optional>

#include "platform/enet/enet_network.h"
#include "platform/network_access.h"
#include "platform/websocket/websocket_server.h"

namespace korva {

class EnetAccess final : public NetworkAccess {
 public:
  // Hosts on ENet alone.
  EnetAccess() = default;
  // Hosts on ENet and on the web server these options give (their port is the host's), ENet
  // holding as many connections as `capacity` says.
  explicit EnetAccess(WebServerOptions web, EnetCapacity capacity = {})
      : web_(std::move(web)), capacity_(capacity) {}

  // With a web side, the port is had on both UDP and TCP; port 0 finds a number free on both.
  Listening host(std::uint16_t port) override;
  std::unique_ptr<Network> join(const std::string& address, std::uint16_t port) override {
    return EnetNetwork::join(library(), address, port);
  }

 private:
  const EnetLibrary& library() { return library_ ? *library_ : library_.emplace(); }

  std::optional<WebServerOptions> web_;
  EnetCapacity capacity_;
  std::optional<EnetLibrary> library_;
};

}  // namespace korva
