// Opening network play on a machine that has a network: as the host others join, or as a
// machine joining one.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/network.h"

namespace korva {

struct Listening {
  std::unique_ptr<Network> network;
  std::uint16_t port = 0;  // the port it listens on (the one asked for, or the free one found)
};

class NetworkAccess {
 public:
  virtual ~NetworkAccess() = default;
  // Listens on `port` on every address (0: any free port). Throws std::runtime_error when the
  // port cannot be had or the network cannot start.
  virtual Listening host(std::uint16_t port) = 0;
  // Starts connecting to `address`:`port`; the connection is number 0. Throws
  // std::runtime_error for an unknown address or when the network cannot start.
  virtual std::unique_ptr<Network> join(const std::string& address, std::uint16_t port) = 0;
};

}  // namespace korva
