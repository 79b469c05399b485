// The addresses of this machine that other machines can reach it at, for the links a host
// hands out: its network interfaces' IPv4 addresses, that of the default route first (the title
// shows the first link, and a container bridge's address reaches no other machine), loopback
// only when there is nothing else.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace korva {

// One address of one network interface, as the system lists them.
struct InterfaceAddress {
  std::uint32_t ipv4 = 0;  // in host order: 192.0.2.7 is 0xC0000207
  bool up = false;
  bool loopback = false;
  bool defaultRoute = false;  // its interface carries the machine's default route
};

// The listed interfaces' addresses in dotted form, each once: those of interfaces that are up
// and not loopback, those on the default route's interface first, each group in the system's
// order; when there are none, "127.0.0.1".
std::vector<std::string> reachableAddresses(std::span<const InterfaceAddress> interfaces);

// The interfaces that carry a default route (destination and mask 0.0.0.0, up), lowest metric
// first, from Linux's route table as /proc/net/route gives it; lines it cannot read are skipped.
std::vector<std::string> defaultRouteInterfaces(std::string_view routeTable);

// This machine's IPv4 interface addresses (none if the system will not list them).
std::vector<InterfaceAddress> systemInterfaceAddresses();

}  // namespace korva
