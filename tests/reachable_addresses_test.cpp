// Which of a machine's interface addresses the host's links name, from made-up interface lists.
#include "platform/reachable_addresses.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korva {
namespace {

// Gives reachableAddresses made-up interface lists and compares the dotted addresses it returns,
// then runs it once on the system's real list. Addresses are 32-bit numbers with the first octet
// highest, so 0xC0A80105 is C0.A8.01.05, or 192.168.1.5.
constexpr InterfaceAddress up(std::uint32_t address) {
  return {.ipv4 = address, .up = true, .loopback = false};
}
constexpr InterfaceAddress loopback = {.ipv4 = 0x7F000001, .up = true, .loopback = true};

TEST(ReachableAddresses, LoopbackOnlyWhenNothingElseAnswers) {
  struct Case {
    const char* what;
    std::vector<InterfaceAddress> interfaces;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases{
      {"a home network beside loopback", {loopback, up(0xC0A80105)}, {"192.168.1.5"}},
      {"two networks in the system's order, highest octets written out",
       {up(0x0A000002), loopback, up(0xFFFEFDFC)},
       {"10.0.0.2", "255.254.253.252"}},
      {"an interface that is down is not named",
       {{.ipv4 = 0xC0A80105, .up = false, .loopback = false}, up(0xAC100001)},
       {"172.16.0.1"}},
      {"an address listed twice is named once", {up(0xC0000207), up(0xC0000207)}, {"192.0.2.7"}},
      {"127.0.0.0/8 on an interface not marked loopback is still this machine's own",
       {up(0x7F000101), up(0xC0000207)},
       {"192.0.2.7"}},
      {"loopback alone", {loopback}, {"127.0.0.1"}},
      {"nothing but interfaces that are down or unnumbered",
       {{.ipv4 = 0xC0000207, .up = false, .loopback = false}, up(0)},
       {"127.0.0.1"}},
      {"no interfaces at all", {}, {"127.0.0.1"}},
      {"the default route's address first, ahead of a container bridge listed before it",
       {up(0xAC110001),
        loopback,
        {.ipv4 = 0xC0A80105, .up = true, .loopback = false, .defaultRoute = true},
        up(0x0A000002)},
       {"192.168.1.5", "172.17.0.1", "10.0.0.2"}},
      {"a default route on an interface that is down is not named",
       {up(0xAC110001), {.ipv4 = 0xC0A80105, .up = false, .loopback = false, .defaultRoute = true}},
       {"172.17.0.1"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(reachableAddresses(c.interfaces), c.expected) << c.what;
  }
}

TEST(ReachableAddresses, TheDefaultRouteIsReadFromTheRouteTable) {
  const std::string heading =
      "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";
  struct Case {
    const char* what;
    std::string table;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases{
      {"one default route beside its own network",
       heading + "eth0\t00000000\t010200C0\t0003\t0\t0\t0\t00000000\t0\t0\t0\n" +
           "eth0\t000200C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n",
       {"eth0"}},
      {"a bridge with only its own network",
       heading + "docker0\t000011AC\t00000000\t0001\t0\t0\t0\t0000FFFF\t0\t0\t0\n" +
           "wlan0\t00000000\t0101A8C0\t0003\t0\t0\t600\t00000000\t0\t0\t0\n",
       {"wlan0"}},
      {"two default routes, the lower metric first",
       heading + "wlan0\t00000000\t0101A8C0\t0003\t0\t0\t600\t00000000\t0\t0\t0\n" +
           "eth0\t00000000\t0100000A\t0003\t0\t0\t100\t00000000\t0\t0\t0\n",
       {"eth0", "wlan0"}},
      {"a default route that is not up",
       heading + "eth0\t00000000\t010200C0\t0002\t0\t0\t0\t00000000\t0\t0\t0\n",
       {}},
      {"a route to everywhere through a mask that is not",
       heading + "eth0\t00000000\t010200C0\t0003\t0\t0\t0\t000000FF\t0\t0\t0\n",
       {}},
      {"lines it cannot read",
       heading + "eth0\tzz\t010200C0\t0003\t0\t0\t0\t00000000\t0\t0\t0\n" + "eth1\t00000000\n" +
           "eth2\t00000000\t010200C0\t0003\t0\t0\tten\t00000000\t0\t0\t0\n",
       {}},
      {"no table at all", "", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(defaultRouteInterfaces(c.table), c.expected) << c.what;
  }
}

// The system's own list names at least its loopback, so the links always have an address.
TEST(ReachableAddresses, TheSystemsListGivesAnAddress) {
  // What this machine is called on its networks is unknown here, so only the form is checked: at
  // least one address, each with the three dots of four octets.
  const auto addresses = reachableAddresses(systemInterfaceAddresses());
  ASSERT_FALSE(addresses.empty());
  for (const std::string& address : addresses) {
    EXPECT_EQ(std::count(address.begin(), address.end(), '.'), 3) << address;
  }
}

}  // namespace
}  // namespace korva
