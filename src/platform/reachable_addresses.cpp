// The host's reachable addresses, from the system's list of interfaces.
#include "platform/reachable_addresses.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <algorithm>
#include <exception>
#include <fstream>
#include <iterator>
#include <sstream>
#include <utility>

namespace korva {
namespace {

// Turns the system's interface list into dotted IPv4 texts. systemInterfaceAddresses copies out
// what the system reports, and reachableAddresses filters such a list without asking the system
// anything, so it works on a list from elsewhere too. Addresses pass between them in host order,
// which is why the top byte is the first number here.
std::string dotted(std::uint32_t address) {
  return std::to_string(address >> 24) + "." + std::to_string((address >> 16) & 0xFF) + "." +
         std::to_string((address >> 8) & 0xFF) + "." + std::to_string(address & 0xFF);
}

}  // namespace

std::vector<std::string> reachableAddresses(std::span<const InterfaceAddress> interfaces) {
  std::vector<std::string> addresses;
  for (const bool onDefaultRoute : {true, false}) {
    for (const InterfaceAddress& interface : interfaces) {
      // 127.0.0.0/8 is this machine whatever the interface says, and 0.0.0.0 is nobody's.
      const bool ownOnly = interface.loopback || (interface.ipv4 >> 24) == 127;
      if (!interface.up || ownOnly || interface.ipv4 == 0) continue;
      if (interface.defaultRoute != onDefaultRoute) continue;
      std::string text = dotted(interface.ipv4);
      // std::find: the page's library (which builds this file too) has no std::ranges::find.
      if (std::find(addresses.begin(), addresses.end(), text) == addresses.end()) {
        addresses.push_back(text);
      }
    }
  }
  if (addresses.empty()) addresses.emplace_back("127.0.0.1");
  return addresses;
}

std::vector<std::string> defaultRouteInterfaces(std::string_view routeTable) {
  // Iface Destination Gateway Flags RefCnt Use Metric Mask ...; addresses and flags in hex.
  constexpr unsigned long kRouteUp = 0x1;
  std::vector<std::pair<unsigned long, std::string>> routes;
  std::istringstream lines{std::string{routeTable}};
  std::string line;
  std::getline(lines, line);  // the heading
  while (std::getline(lines, line)) {
    std::istringstream fields{line};
    std::string name, destination, gateway, flags, references, use, metric, mask;
    if (!(fields >> name >> destination >> gateway >> flags >> references >> use >> metric >>
          mask)) {
      continue;
    }
    try {
      std::size_t used = 0;
      const bool everywhere = std::stoul(destination, &used, 16) == 0 &&
                              used == destination.size() && std::stoul(mask, &used, 16) == 0 &&
                              used == mask.size();
      const unsigned long routeFlags = std::stoul(flags, &used, 16);
      if (!everywhere || used != flags.size() || (routeFlags & kRouteUp) == 0) continue;
      const unsigned long cost = std::stoul(metric, &used, 10);
      if (used != metric.size()) continue;
      routes.emplace_back(cost, name);
    } catch (const std::exception&) {
      continue;
    }
  }
  std::stable_sort(routes.begin(), routes.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::string> names;
  for (auto& [cost, name] : routes) {
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
  }
  return names;
}

std::vector<InterfaceAddress> systemInterfaceAddresses() {
  std::vector<InterfaceAddress> found;
  std::ifstream routeFile{"/proc/net/route"};
  const std::string routeTable{std::istreambuf_iterator<char>{routeFile},
                               std::istreambuf_iterator<char>{}};
  const std::vector<std::string> routed = defaultRouteInterfaces(routeTable);
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return found;
  for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
    if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET) continue;
    sockaddr_in address{};
    std::copy_n(reinterpret_cast<const unsigned char*>(entry->ifa_addr), sizeof address,
                reinterpret_cast<unsigned char*>(&address));
    found.push_back(
        {.ipv4 = ntohl(address.sin_addr.s_addr),
         .up = (entry->ifa_flags & IFF_UP) != 0 && (entry->ifa_flags & IFF_RUNNING) != 0,
         .loopback = (entry->ifa_flags & IFF_LOOPBACK) != 0,
         .defaultRoute = entry->ifa_name != nullptr &&
                         std::find(routed.begin(), routed.end(), entry->ifa_name) != routed.end()});
  }
  freeifaddrs(list);
  return found;
}

}  // namespace korva
