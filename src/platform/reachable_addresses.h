// The addresses of this machine that other machines can reach it at, for the links a host
// hands out: its network interfaces' IPv4 addresses, loopback only when there is nothing else.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace korva {

// One address of one network interface, as the system lists them.
struct InterfaceAddress {
  std::uint32_t ipv4 = 0;  // in host order: 192.0.2.7 is 0xC0000207
  bool up = false;
  bool loopback = false;
};

// The listed interfaces' addresses in dotted form, in the system's order, each once: those of
// interfaces that are up and not loopback; when there are none, "127.0.0.1".
std::vector<std::string> reachableAddresses(std::span<const InterfaceAddress> interfaces);

// This machine's IPv4 interface addresses (none if the system will not list them).
std::vector<InterfaceAddress> systemInterfaceAddresses();

}  // namespace korva
