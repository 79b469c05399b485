// The host's status line on the network title: what it says as machines come, and that it
// fits its row with the longest link there can be.
#include "net/network_title.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "net/join_code.h"

namespace korva {
namespace {

MachineSet machines(std::initializer_list<int> numbers) {
  MachineSet set;
  for (int m : numbers) set.add(m);
  return set;
}

TEST(HostStatusLine, SaysWhoIsInWhenFullAndWhenAKeyStarts) {
  const std::uint64_t code = *parseJoinCode("K7QMX-9RTBH");
  TitleStatus linked;
  linked.port = 25800;
  linked.code = code;
  linked.link = "http://192.0.2.7:25800/#K7QMX-9RTBH";
  TitleStatus unattended = linked;
  unattended.attended = false;
  TitleStatus unlinked = linked;
  unlinked.link.clear();
  struct Case {
    const char* what;
    const TitleStatus& status;
    MachineSet in;
    std::string expected;
  };
  const Case cases[] = {
      {"alone: nobody to start with", linked, machines({1}),
       "http://192.0.2.7:25800/#K7QMX-9RTBH  MACHINES 1"},
      {"a joiner in", linked, machines({1, 2}),
       "http://192.0.2.7:25800/#K7QMX-9RTBH  MACHINES 1 2  ANY KEY STARTS"},
      {"one left again", linked, machines({1, 3}),
       "http://192.0.2.7:25800/#K7QMX-9RTBH  MACHINES 1 3  ANY KEY STARTS"},
      {"four in", linked, machines({1, 2, 3, 4}),
       "http://192.0.2.7:25800/#K7QMX-9RTBH  MACHINES 1-4 FULL  ANY KEY STARTS"},
      {"nobody at the host: its keys start nothing", unattended, machines({1, 2, 3, 4}),
       "http://192.0.2.7:25800/#K7QMX-9RTBH  MACHINES 1-4 FULL"},
      {"no link: the port and code", unlinked, machines({1, 2}),
       "HOSTING ON PORT 25800  CODE K7QMX-9RTBH  MACHINES 1 2  ANY KEY STARTS"},
  };
  for (const Case& c : cases) EXPECT_EQ(hostStatusText(c.status, c.in), c.expected) << c.what;
}

TEST(HostStatusLine, TheLongestLinkStillFitsItsRow) {
  const std::uint64_t code = *parseJoinCode("K7QMX-9RTBH");
  TitleStatus longest;
  longest.port = 65535;
  longest.code = code;
  longest.link = "https://255.255.255.255:65535/#" + joinCodeText(code);
  for (const MachineSet in : {machines({1, 2, 3}), machines({1, 2, 3, 4})}) {
    const std::string line = hostStatusText(longest, in);
    EXPECT_LE(line.size(), kStatusWidth) << line;
    EXPECT_NE(line.find("ANY KEY STARTS"), std::string::npos) << line;
  }
  longest.link.clear();
  EXPECT_LE(hostStatusText(longest, machines({1, 2, 3, 4})).size(), kStatusWidth);
}

TEST(HostStatusLine, CountsTheWatchersInAsManyLettersAsTheRowHasRoomFor) {
  const std::uint64_t code = *parseJoinCode("K7QMX-9RTBH");
  TitleStatus linked;
  linked.port = 25800;
  linked.code = code;
  linked.link = "http://192.0.2.7:25800/#K7QMX-9RTBH";
  TitleStatus longest = linked;
  longest.link = "https://255.255.255.255:65535/#" + joinCodeText(code);
  struct Case {
    const char* what;
    const TitleStatus& status;
    MachineSet in;
    int watching;
    std::string expected;
  };
  const Case cases[] = {
      {"nobody watching", linked, machines({1, 2}), 0,
       "http://192.0.2.7:25800/#K7QMX-9RTBH  MACHINES 1 2  ANY KEY STARTS"},
      {"room for the word", linked, machines({1, 2}), 3,
       "http://192.0.2.7:25800/#K7QMX-9RTBH  MACHINES 1 2  ANY KEY STARTS  3 WATCHING"},
      {"room for its short form", linked, machines({1, 2, 3}), 12,
       "http://192.0.2.7:25800/#K7QMX-9RTBH  MACHINES 1 2 3  ANY KEY STARTS  12 WATCH"},
      {"the longest link: only the count", longest, machines({1, 2, 3}), 50,
       "https://255.255.255.255:65535/#K7QMX-9RTBH  MACHINES 1 2 3  ANY KEY STARTS  +50"},
  };
  for (const Case& c : cases) {
    const std::string line = hostStatusText(c.status, c.in, c.watching);
    EXPECT_EQ(line, c.expected) << c.what;
    EXPECT_LE(line.size(), kStatusWidth) << c.what;
  }
}

TEST(GuestStatusLine, SaysWhichMachineOrThatItWatches) {
  struct Case {
    const char* what;
    std::string line;
    std::string expected;
  };
  const Case cases[] = {
      {"a joiner not let in yet", joinerStatusText(0, false, "192.0.2.7:25800", {}, 0),
       "JOINING 192.0.2.7:25800 ..."},
      {"a joiner", joinerStatusText(3, true, "192.0.2.7:25800", machines({1, 2, 3}), 0),
       "MACHINE 3 AT 192.0.2.7:25800  MACHINES 1 2 3"},
      {"a joiner waiting for a place", joinerStatusText(0, true, "h:1", machines({1, 2}), 2),
       "WAITING AT h:1  MACHINES 1 2  2 WATCHING"},
      {"a watcher not let in yet", watcherStatusText(false, "192.0.2.7:25800", {}, 0),
       "JOINING 192.0.2.7:25800 TO WATCH ..."},
      {"a watcher", watcherStatusText(true, "192.0.2.7:25800", machines({1, 4}), 1),
       "WATCHING 192.0.2.7:25800  MACHINES 1 4  1 WATCHING"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.line, c.expected) << c.what;
}

}  // namespace
}  // namespace korva
