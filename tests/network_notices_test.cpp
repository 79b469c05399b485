// What every screen says of the session's links: the machine waited for, those that left lately,
// the poor links; the meter's line for each machine in its rider's colour; the title's mark.
#include "net/network_notices.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korva {
namespace {

using std::chrono::milliseconds;

const Instant kNow = Instant{} + std::chrono::seconds{100};

MachineLinkState good(int roundTripMs, double loss = 0.0) {
  return {true, false, milliseconds{roundTripMs}, loss, {}, 0};
}

std::vector<std::string> texts(const std::vector<NoteLine>& lines) {
  std::vector<std::string> all;
  for (const NoteLine& line : lines) all.push_back(line.text);
  return all;
}

SessionLinks fourMachines() {
  SessionLinks links;
  links.local = 2;
  links.machines = {MachineLinkState{true, false, {}, {}, {}, 0}, good(20), good(30), good(25)};
  return links;
}

TEST(NetworkNotices, EachScreenSaysWhatHappens) {
  struct Case {
    std::string name;
    SessionLinks links;
    std::vector<std::string> notices;
    std::string mark;
  };
  std::vector<Case> cases;
  cases.push_back({"every link good", fourMachines(), {}, ""});
  {
    SessionLinks links = fourMachines();
    links.waitingFor = 3;
    links.machines[2].quiet = true;
    cases.push_back(
        {"a machine waited for, named once", links, {"WAITING FOR MACHINE 3"}, "POOR LINK 3"});
  }
  {
    SessionLinks links = fourMachines();
    links.machines[3] = {};
    links.leftAt[3] = kNow - milliseconds{3900};
    links.leftAt[2] = kNow - kLeftShownFor;  // gone long enough
    cases.push_back({"a machine that left lately",
                     links,
                     {"MACHINE 4 LEFT: THE COMPUTER TAKES ITS RIDERS"},
                     ""});
  }
  {
    SessionLinks links = fourMachines();
    links.machines[1] = good(250);
    links.machines[3] = good(40, 0.05);
    links.machines[2] = good(249, 0.049);
    cases.push_back({"slow and lossy links, and one just short of either",
                     links,
                     {"POOR LINKS: MACHINES 2 4"},
                     "POOR LINKS 2 4"});
  }
  {
    SessionLinks links = fourMachines();
    links.machines[1] = good(600);
    links.waitingFor = 4;
    links.leftAt[2] = kNow;
    cases.push_back({"all at once, in that order",
                     links,
                     {"WAITING FOR MACHINE 4", "MACHINE 3 LEFT: THE COMPUTER TAKES ITS RIDERS",
                      "POOR LINK: MACHINE 2"},
                     "POOR LINK 2"});
  }
  for (const Case& c : cases) {
    EXPECT_EQ(texts(noticeLines(c.links, kNow)), c.notices) << c.name;
    EXPECT_EQ(poorLinkMark(c.links), c.mark) << c.name;
  }
}

TEST(NetworkNotices, TheMeterHasALineForEachMachineInItsRidersColour) {
  SessionLinks links = fourMachines();
  links.machines[0].lateness = milliseconds{10};
  links.machines[1].lateness = milliseconds{30};  // this machine
  links.machines[2] = {true, false, milliseconds{512}, 0.052, milliseconds{-15}, 12};
  links.machines[3] = {true, true, std::nullopt, std::nullopt, milliseconds{95}, 0};
  const std::vector<NoteLine> lines = meterLines(links);
  EXPECT_EQ(texts(lines), (std::vector<std::string>{
                              "1 BLUE    HOST                  BACK   0  AHEAD   20 MS",
                              "2 GREEN   RTT  20 MS  LOSS  0%  THIS MACHINE",
                              "3 RED     RTT 512 MS  LOSS  5%  BACK  12  AHEAD   45 MS",
                              "4 YELLOW  RTT  -- MS  LOSS --%  BACK   0  QUIET",
                          }));
  // The riders' colours of the game's table, its six bits a channel made eight.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0].colour, 0x0000FFu);
  EXPECT_EQ(lines[2].colour, 0xFF0000u);
  // A machine not connected has no line.
  links.machines[3] = {};
  EXPECT_EQ(meterLines(links).size(), 3u);
}

}  // namespace
}  // namespace korva
