// Network play on ENet, for the machines that have it: ENet starts at the first session opened.
#pragma once

#include <optional>

#include "platform/enet/enet_network.h"
#include "platform/network_access.h"

namespace korva {

class EnetAccess final : public NetworkAccess {
 public:
  Listening host(std::uint16_t port) override {
    auto network = EnetNetwork::host(library(), port);
    const std::uint16_t bound = network->port();
    return {std::move(network), bound};
  }
  std::unique_ptr<Network> join(const std::string& address, std::uint16_t port) override {
    return EnetNetwork::join(library(), address, port);
  }

 private:
  const EnetLibrary& library() { return library_ ? *library_ : library_.emplace(); }

  std::optional<EnetLibrary> library_;
};

}  // namespace korva
