// Machines that come to play a session already under way, on the virtual world of machines:
// each watches the round under way (its riders, if it had any, the pilot's) and takes a free
// place at the next round's start, from where it plays as every other machine; a full session
// keeps it watching, says so, and seats it once a place is free.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "net/seat_book.h"
#include "platform/key_texts.h"
#include "support/network_rig.h"
#include "support/replay_check.h"
#include "support/scratch_folder.h"

namespace korva {
namespace {

using namespace std::chrono_literals;

const LinkConditions kSteadyLinks{0, 0, 20ms, 20ms};
const LinkConditions kBadLinks{0.10, 0.05, 0ms, 150ms};

// A joiner that zig-zags a rider of its own (the second's rider 2, and so on), so rounds last
// some seconds.
RigMachine& addZigZagger(NetworkRig& rig, int rider) {
  static const std::vector<std::pair<std::string, std::string>> zigZags = {
      {"w", "d"}, {"i", "l"}, {std::string{keys::kUp}, std::string{keys::kRight}}, {"8", "6"}};
  const auto& [up, right] = zigZags[static_cast<std::size_t>(rider - 1)];
  RigMachine& joiner = rig.addJoiner();
  for (long k = 0; k < 1000; ++k) joiner.presses.emplace_back(60 + 90 * k, k % 2 ? right : up);
  return joiner;
}

void expectRecordingReplays(const RigMachine& machine, const std::vector<std::string>& lines) {
  std::string last;
  std::vector<std::string> replayed;
  EXPECT_EQ(replayStatus(machine.recordFile, last, &replayed), 0) << last;
  EXPECT_EQ(replayed, lines);
}

// How many of a machine's rounds it followed, and how many it played.
int followedRounds(const RigMachine& machine) {
  int followed = 0;
  for (const std::string& line : paceOf(machine)) {
    followed += line.find(" followed: ") != std::string::npos ? 1 : 0;
  }
  return followed;
}

TEST(LateMachines, AMachineThatComesMidRoundWatchesItAndPlaysFromTheNextRound) {
  for (const LinkConditions& links : {kSteadyLinks, kBadLinks}) {
    SCOPED_TRACE(links.loss == 0 ? "steady links" : "bad links");
    // Where the second round lies, from the session without the late machine.
    NetworkRig alone(7, links, 4);
    alone.addHost();
    addZigZagger(alone, 2);
    ASSERT_TRUE(alone.run(30min));
    const std::vector<std::string> pace = paceOf(*alone.machines.front());
    ASSERT_EQ(pace.size(), 4u);

    ScratchFolder scratch("late");
    NetworkRig rig(7, links, 4);
    RigMachine& host = rig.addHost();
    RigMachine& joiner = addZigZagger(rig, 2);
    RigMachine& late = addZigZagger(rig, 3);
    late.recordFile = scratch / "late.korva";
    late.joinAfter = std::chrono::milliseconds{static_cast<long>(firstStepOf(pace[1])) + 1500};
    rig.machinesToStart = 2;
    ASSERT_TRUE(rig.run(30min));

    EXPECT_EQ(late.status, 0) << notesOf(late);
    EXPECT_TRUE(
        late.noted("the session is under way: this machine watches it and plays from the "
                   "next round"))
        << notesOf(late);
    EXPECT_TRUE(late.noted("this machine plays as machine 3 from round 3")) << notesOf(late);
    EXPECT_TRUE(host.noted("machine 3 plays from round 3, from joiner3:40000")) << notesOf(host);
    // The rounds it followed and those it played, all of them the others' rounds.
    EXPECT_EQ(followedRounds(late), 2);
    EXPECT_EQ(paceOf(late).size(), 4u);
    EXPECT_EQ(host.lines.size(), 4u);
    EXPECT_EQ(joiner.lines, host.lines);
    EXPECT_EQ(late.lines, host.lines);
    // Its keys count from its first round: the rounds before are the session without it, the
    // rounds after are not.
    const std::vector<std::string>& without = alone.machines.front()->lines;
    EXPECT_EQ(std::vector(host.lines.begin(), host.lines.begin() + 2),
              std::vector(without.begin(), without.begin() + 2));
    EXPECT_NE(host.lines[2], without[2]);
    // Its recording is whole, from the session's start.
    expectRecordingReplays(late, host.lines);
    EXPECT_EQ(late.tokens.size(), 1u) << "handed a token to come back with";
  }
}

TEST(LateMachines, AFullSessionKeepsALateMachineWatchingAndSaysSo) {
  ScratchFolder scratch("full");
  NetworkRig rig(11, kSteadyLinks, 3);
  RigMachine& host = rig.addHost();
  for (int rider = 2; rider <= 4; ++rider) addZigZagger(rig, rider);
  RigMachine& fifth = addZigZagger(rig, 1);
  fifth.recordFile = scratch / "fifth.korva";
  fifth.joinAfter = 3s;
  rig.machinesToStart = 4;
  ASSERT_TRUE(rig.run(30min));
  EXPECT_EQ(fifth.status, 0) << notesOf(fifth);
  EXPECT_TRUE(
      fifth.noted("the session is under way and full: this machine watches until a "
                  "place is free"))
      << notesOf(fifth);
  EXPECT_TRUE(host.noted("came to play after the title: it watches until a place is free"))
      << notesOf(host);
  EXPECT_FALSE(host.noted("machine 5")) << notesOf(host);
  EXPECT_EQ(followedRounds(fifth), 3);
  EXPECT_EQ(fifth.lines, host.lines);
  expectRecordingReplays(fifth, host.lines);
}

TEST(LateMachines, APlaceFreedIsKeptAMinuteForItsMachineThenGoesToALateOne) {
  NetworkRig rig(13, kSteadyLinks, 16);
  RigMachine& host = rig.addHost();
  addZigZagger(rig, 2);
  addZigZagger(rig, 3);
  RigMachine& leaving = addZigZagger(rig, 4);
  RigMachine& late = addZigZagger(rig, 1);
  late.joinAfter = 12s;
  rig.machinesToStart = 4;
  // Machine 4 leaves in the first round, saying so.
  Instant left{};
  rig.world.at(Instant{} + 5s, [&] {
    left = rig.world.now();
    leaving.endpoint->disconnect(Connection{0, 0});
  });
  ASSERT_TRUE(rig.run(1h));
  EXPECT_TRUE(host.noted("machine 4 left the session")) << notesOf(host);
  // Full while the place is kept for machine 4; seated at the first round that starts once the
  // minute is up.
  EXPECT_TRUE(late.noted("the session is under way and full")) << notesOf(late);
  std::size_t seated = 0;
  for (const std::string& note : host.notes) {
    const std::string said = "machine 4 plays from round ";
    if (note.rfind(said, 0) == 0) seated = std::stoul(note.substr(said.size()));
  }
  ASSERT_GT(seated, 1u) << notesOf(host);
  EXPECT_TRUE(late.noted("this machine plays as machine 4 from round " + std::to_string(seated)))
      << notesOf(late);
  // The round it was seated in is the first the host started once the minute was up (a round
  // is started at most a second before its first step).
  const std::vector<std::string> pace = paceOf(host);
  ASSERT_LT(seated, pace.size() + 1);
  const double minuteUp =
      std::chrono::duration<double, std::milli>(left - Instant{} + kPlaceKept).count();
  EXPECT_GE(firstStepOf(pace[seated - 1]), minuteUp) << pace[seated - 1];
  EXPECT_LT(firstStepOf(pace[seated - 2]), minuteUp + 1000) << pace[seated - 2];
  EXPECT_EQ(late.status, 0) << notesOf(late);
  EXPECT_EQ(late.lines, host.lines);
}

}  // namespace
}  // namespace korva
