// The host's reachable addresses, from the system's list of interfaces.
#include "platform/reachable_addresses.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <algorithm>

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
  for (const InterfaceAddress& interface : interfaces) {
    // 127.0.0.0/8 is this machine whatever the interface says, and 0.0.0.0 is nobody's.
    const bool ownOnly = interface.loopback || (interface.ipv4 >> 24) == 127;
    if (!interface.up || ownOnly || interface.ipv4 == 0) continue;
    std::string text = dotted(interface.ipv4);
    // std::find: the page's library (which builds this file too) has no std::ranges::find.
    if (std::find(addresses.begin(), addresses.end(), text) == addresses.end()) {
      addresses.push_back(text);
    }
  }
  // The result is therefore never empty, and loopback appears in it only alone.
  if (addresses.empty()) addresses.emplace_back("127.0.0.1");
  return addresses;
}

std::vector<InterfaceAddress> systemInterfaceAddresses() {
  std::vector<InterfaceAddress> found;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return found;
  for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
    // An interface may be listed with no address at all, so the null test must come before the
    // family is read.
    if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET) continue;
    sockaddr_in address{};
    std::copy_n(reinterpret_cast<const unsigned char*>(entry->ifa_addr), sizeof address,
                reinterpret_cast<unsigned char*>(&address));
    // An interface counts as up only with both flags set: IFF_UP alone can mean enabled but
    // without a link.
    found.push_back(
        {.ipv4 = ntohl(address.sin_addr.s_addr),
         .up = (entry->ifa_flags & IFF_UP) != 0 && (entry->ifa_flags & IFF_RUNNING) != 0,
         .loopback = (entry->ifa_flags & IFF_LOOPBACK) != 0});
  }
  freeifaddrs(list);
  return found;
}

}  // namespace korva
