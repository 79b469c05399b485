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
  // Results keep the order of the list. Interfaces that are down, loopback addresses, repeats and
  // the address 0 drop out; if that leaves nothing, even from an empty list, the answer is
  // 127.0.0.1.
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
  };
  for (const Case& c : cases) {
    EXPECT_EQ(reachableAddresses(c.interfaces), c.expected) << c.what;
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
