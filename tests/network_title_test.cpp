// The host's status line on the network title: what it says as machines come, and that it
// fits its row with the longest link there can be.
#include "net/network_title.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "net/join_code.h"

namespace korva {
namespace {

// Checks the line hostStatusText makes from a TitleStatus and the set of machines in the round.
// The tests parse one join code, fill a status by hand and pass it on with sets built by
// machines(), so no connection is opened. The first test compares whole lines exactly. The second
// takes the widest address and port, and checks the length against kStatusWidth and that the
// prompt survives.
MachineSet machines(std::initializer_list<int> numbers) {
  MachineSet set;
  for (int m : numbers) set.add(m);
  return set;
}

TEST(HostStatusLine, SaysWhoIsInWhenFullAndWhenAKeyStarts) {
  // The result is dereferenced unchecked, so the literal has to stay a code that parses.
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
    // Refers to a status above instead of copying it, so those must stay unchanged until the loop
    // ends.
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
  // Three digits in every part of the address, five in the port, and https: 31 characters before
  // the code.
  longest.link = "https://255.255.255.255:65535/#" + joinCodeText(code);
  for (const MachineSet in : {machines({1, 2, 3}), machines({1, 2, 3, 4})}) {
    const std::string line = hostStatusText(longest, in);
    EXPECT_LE(line.size(), kStatusWidth) << line;
    // Length alone would also pass if the prompt were dropped to make room.
    EXPECT_NE(line.find("ANY KEY STARTS"), std::string::npos) << line;
  }
  // An empty link switches to the port and code wording, which has to fit as well.
  longest.link.clear();
  EXPECT_LE(hostStatusText(longest, machines({1, 2, 3, 4})).size(), kStatusWidth);
}

}  // namespace
}  // namespace korva
