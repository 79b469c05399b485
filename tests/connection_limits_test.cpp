// The web side's limits: a household behind one address loads its pages and plays its machines,
// a flood from one address can push out only what is idle, and never a machine that has spoken.
#include "platform/websocket/connection_limits.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace korva::web_side {
namespace {

constexpr ConnectionLimits kSmall{.inAll = 6, .visitsPerAddress = 3, .machinesPerAddress = 2};

ConnectionPlace visit(const std::string& address, bool idle = false) {
  return {address, false, idle};
}
ConnectionPlace machine(const std::string& address, bool silent = false) {
  return {address, true, silent};
}

TEST(ConnectionLimits, TheOldestIdlePlaceOfTheKindThatIsAtItsShareGivesWay) {
  struct Case {
    const char* what;
    std::vector<ConnectionPlace> places;
    std::string address;
    bool machine;
    Room room;
  };
  const std::string a = "192.0.2.1";
  const std::string b = "192.0.2.2";
  const std::vector<Case> cases{
      {"room to spare", {visit(a), machine(a)}, a, false, {false, std::nullopt}},
      {"machines do not count against visits",
       {machine(a), machine(a), visit(a), visit(a)},
       a,
       false,
       {false, std::nullopt}},
      {"visits do not count against machines",
       {visit(a), visit(a), visit(a), machine(a)},
       a,
       true,
       {false, std::nullopt}},
      {"an address at its visits: its oldest idle visit",
       {visit(a), visit(a, true), visit(b, true), visit(a, true)},
       a,
       false,
       {false, 1}},
      {"an address at its visits, all busy: refused",
       {visit(a), visit(a), visit(a), visit(b, true)},
       a,
       false,
       {true, std::nullopt}},
      {"another address is not held back by it",
       {visit(a), visit(a), visit(a)},
       b,
       false,
       {false, std::nullopt}},
      {"an address at its machines: its oldest silent machine",
       {machine(a), machine(b, true), machine(a, true)},
       a,
       true,
       {false, 2}},
      {"an address at its machines, all spoken: refused",
       {machine(a), machine(a), visit(a, true)},
       a,
       true,
       {true, std::nullopt}},
      {"a machine keeps its place in all",
       {visit(b), visit(b), visit(b), machine(a), visit(a), visit(a)},
       a,
       true,
       {false, std::nullopt}},
      {"full in all: the oldest idle visit from anywhere",
       {machine(a, true), visit(b), visit(a, true), visit(b, true), machine(b), visit(a)},
       "192.0.2.9",
       false,
       {false, 2}},
      {"full in all, no idle visit: the oldest silent machine",
       {machine(a), visit(b), machine(b, true), visit(b), machine(a, true), visit(a)},
       "192.0.2.9",
       false,
       {false, 2}},
      {"full in all and all busy: refused",
       {machine(a), visit(b), machine(b), visit(b), machine(a), visit(a)},
       "192.0.2.9",
       false,
       {true, std::nullopt}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Room room = roomFor(c.places, c.address, c.machine, kSmall);
    EXPECT_EQ(room.refused, c.room.refused);
    EXPECT_EQ(room.pushOut, c.room.pushOut);
  }
}

TEST(ConnectionLimits, AHouseholdOfFourLoadsItsPagesAndPlaysWhileAFloodIsHeldToItsShare) {
  // Four browsers behind one address, each with its six connections for the page's files, all
  // of them busy, and its machine's: every one finds room, with nothing pushed out.
  std::vector<ConnectionPlace> places;
  const std::string home = "198.51.100.7";
  for (int browser = 0; browser < 4; ++browser) {
    for (int connection = 0; connection < 6; ++connection) {
      const Room room = roomFor(places, home, false);
      EXPECT_FALSE(room.refused || room.pushOut) << "browser " << browser;
      places.push_back(visit(home));
    }
  }
  for (int browser = 0; browser < 4; ++browser) {
    // The machine's connection comes as a visit, and then asks to become a machine.
    const Room asVisit = roomFor(places, home, false);
    EXPECT_FALSE(asVisit.refused || asVisit.pushOut) << "machine " << browser;
    const Room room = roomFor(places, home, true);
    EXPECT_FALSE(room.refused || room.pushOut) << "machine " << browser;
    places.push_back(machine(home));
  }
  // Silent sockets from one address: past its share of machines, each newcomer pushes out the
  // oldest silent one, never the four that play.
  for (int flood = 0; flood < 20; ++flood) {
    const Room room = roomFor(places, home, true);
    if (room.pushOut) {
      ASSERT_TRUE(places[*room.pushOut].idle) << "flood socket " << flood;
      places.erase(places.begin() + static_cast<long>(*room.pushOut));
    }
    ASSERT_FALSE(room.refused) << "flood socket " << flood;
    places.push_back(machine(home, true));
  }
  std::size_t playing = 0;
  for (const ConnectionPlace& place : places) playing += place.machine && !place.idle ? 1u : 0u;
  EXPECT_EQ(playing, 4u);
  EXPECT_LE(places.size(), kConnectionLimits.inAll);
}

}  // namespace
}  // namespace korva::web_side
