// The host's status line on the network title: what it says as machines come, and that it
// fits its row with the longest link there can be.
#include "net/network_title.h"

#include <gtest/gtest.h>

#include <chrono>
#include <initializer_list>
#include <optional>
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

TEST(ServerStatusLine, SaysTheLinkWhoIsInAndHowTheSessionStarts) {
  const std::uint64_t code = *parseJoinCode("K7QMX-9RTBH");
  const Instant now = Instant{} + std::chrono::seconds{100};
  const TitleRule maker{TitleRule::Kind::StarterKey, 1, 0};
  const TitleRule countdown{TitleRule::Kind::Countdown, 0, 0};
  const std::string link = "https://korva.example.org/#K7QMX-9RTBH";
  struct Case {
    const char* what;
    ServerTitle title;
    std::string expected;
  };
  const auto starts = [&](double seconds) {
    return std::optional<Instant>{
        now + std::chrono::duration_cast<Duration>(std::chrono::duration<double>(seconds))};
  };
  const std::string base = "https://korva.example.org";
  const Case cases[] = {
      {"the maker alone: nobody to start with",
       {base, code, machines({1}), maker, 1, std::nullopt},
       "MACHINE 1  " + link + "  MACHINES 1"},
      {"the maker with another in: its key starts",
       {base, code, machines({1, 2}), maker, 1, std::nullopt},
       "MACHINE 1  " + link + "  MACHINES 1 2  ANY KEY STARTS"},
      {"another machine: the maker starts (this machine's number gives way)",
       {base, code, machines({1, 2}), maker, 2, std::nullopt},
       link + "  MACHINES 1 2  MACHINE 1 STARTS"},
      {"the maker gone: the next one starts",
       {base, code, machines({2, 3}), {TitleRule::Kind::StarterKey, 2, 0}, 3, std::nullopt},
       link + "  MACHINES 2 3  MACHINE 2 STARTS"},
      {"a short link leaves room for this machine's number",
       {"http://k.io", code, machines({1, 2}), maker, 2, std::nullopt},
       "MACHINE 2  http://k.io/#K7QMX-9RTBH  MACHINES 1 2  MACHINE 1 STARTS"},
      {"quick play alone: no countdown yet",
       {base, code, machines({1}), countdown, 1, std::nullopt},
       "MACHINE 1  " + link + "  MACHINES 1"},
      {"quick play counting down, whole seconds rounded up",
       {base, code, machines({1, 2}), countdown, 2, starts(4.2)},
       "MACHINE 2  " + link + "  MACHINES 1 2  STARTS IN 5"},
      {"the last moment",
       {base, code, machines({1, 2, 3}), countdown, 3, starts(0.001)},
       "MACHINE 3  " + link + "  MACHINES 1 2 3  STARTS IN 1"},
      {"a countdown past its end says 0",
       {base, code, machines({1, 2}), countdown, 1, starts(-0.5)},
       "MACHINE 1  " + link + "  MACHINES 1 2  STARTS IN 0"},
      {"four in",
       {base, code, machines({1, 2, 3, 4}), maker, 1, std::nullopt},
       link + "  MACHINES 1-4 FULL  ANY KEY STARTS"},
  };
  for (const Case& c : cases) EXPECT_EQ(serverStatusText(c.title, now), c.expected) << c.what;
}

TEST(ServerStatusLine, ALongLinkGivesWayAndTheRuleStays) {
  const std::uint64_t code = *parseJoinCode("K7QMX-9RTBH");
  const TitleRule maker{TitleRule::Kind::StarterKey, 1, 0};
  struct Case {
    std::string base;
    std::string starts;  // what the line begins with
  };
  const Case cases[] = {
      {"https://play.korva.example.org", "https://"},
      {"https://a-rather-long-name.korva.example.org:65535", "MACHINE 1 STARTS  https://"},
      {"https://" + std::string(kLongestLinkBase - 8, 'k'), "MACHINE 1 STARTS  https://"},
  };
  for (const Case& c : cases) {
    const ServerTitle title{c.base, code, machines({1, 2, 3}), maker, 2, std::nullopt};
    const std::string line = serverStatusText(title, Instant{});
    EXPECT_LE(line.size(), kStatusWidth) << line;
    EXPECT_TRUE(line.starts_with(c.starts)) << line;
    EXPECT_NE(line.find("MACHINE 1 STARTS"), std::string::npos) << line;
  }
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
