// Machines that come back, on the virtual world of machines: one dropped (its link cut, its
// process stopped) that comes again with its token within a minute has its number back at the
// next round, and after the minute it is a new machine; a wrong token, a greeting sent again and
// another session's token are refused, and nobody else takes a place kept for its machine.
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

// The round the host says `machine` plays from, 0 when it says none.
std::size_t seatedFrom(const RigMachine& host, int machine) {
  const std::string said = "machine " + std::to_string(machine) + " plays from round ";
  std::size_t round = 0;
  for (const std::string& note : host.notes) {
    if (note.rfind(said, 0) == 0) round = std::stoul(note.substr(said.size()));
  }
  return round;
}

// The host and machine 2 zig-zag; machine 3 is the one whose link is cut.
struct Session {
  explicit Session(std::uint32_t rounds) : rig(19, kSteadyLinks, rounds) {
    host = &rig.addHost();
    addZigZagger(rig, 2);
    cut = &addZigZagger(rig, 3);
    rig.machinesToStart = 3;
  }
  NetworkRig rig;
  RigMachine* host = nullptr;
  RigMachine* cut = nullptr;
};

TEST(ComingBack, AMachineWhoseLinkWasCutComesBackWithItsNumberWithinAMinute) {
  struct Case {
    const char* name;
    Duration cut;
    bool dropped;  // the cut is longer than the host's 2 s of silence
    bool keptFor;  // it comes back within the minute its place is kept
  };
  const Case cases[] = {{"1 s", 1s, false, true},
                        {"5 s", 5s, true, true},
                        {"30 s", 30s, true, true},
                        {"90 s", 90s, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder scratch("cut");
    Session session(18);
    RigMachine& host = *session.host;
    RigMachine& cut = *session.cut;
    // Cut in the first round: nothing it sends arrives; it hears the host drop it and ends.
    const Instant cutAt = Instant{} + 9s;
    session.rig.world.at(cutAt, [&] { session.rig.network.mute(*cut.endpoint, c.cut); });
    RigMachine* back = nullptr;
    if (c.dropped) {
      // The player starts it again with the same link once the link is back.
      back = &addZigZagger(session.rig, 3);
      back->comesBackAs = &cut;
      back->joinAfter = cutAt - Instant{} + c.cut;
      back->recordFile = scratch / "back.korva";
    }
    ASSERT_TRUE(session.rig.run(1h));
    EXPECT_EQ(host.status, 0) << notesOf(host);
    if (!c.dropped) {
      // A link quiet for a second drops nobody.
      EXPECT_EQ(cut.status, 0) << notesOf(cut);
      EXPECT_FALSE(host.noted("machine 3 was silent")) << notesOf(host);
      EXPECT_EQ(cut.lines, host.lines);
      continue;
    }
    EXPECT_TRUE(host.noted("machine 3 was silent for 2 seconds")) << notesOf(host);
    EXPECT_EQ(cut.status, 1) << notesOf(cut);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->status, 0) << notesOf(*back);
    EXPECT_EQ(host.noted("machine 3 came back from joiner4:40000"), c.keptFor) << notesOf(host);
    // Its number again (after the minute only because it is the one place free), from the
    // first round it could be ready for.
    const std::size_t from = seatedFrom(host, 3);
    EXPECT_GE(from, 2u) << notesOf(host);
    EXPECT_TRUE(back->noted("this machine plays as machine 3 from round " + std::to_string(from)))
        << notesOf(*back);
    const std::vector<std::string> pace = paceOf(host);
    ASSERT_GE(pace.size(), from);
    const double cameAt =
        std::chrono::duration<double, std::milli>(cutAt - Instant{} + c.cut).count();
    EXPECT_GE(firstStepOf(pace[from - 1]), cameAt);
    // Its recording is whole, and it played the host's rounds from the session's start.
    EXPECT_EQ(back->lines, host.lines);
    expectRecordingReplays(*back, host.lines);
  }
}

TEST(ComingBack, AMachineStoppedAndStartedAgainComesBackWithItsNumber) {
  struct Case {
    const char* name;
    Duration downFor;  // from its stop to its start again
  };
  // Started again before the host found the old one silent, and after.
  for (const Case& c : {Case{"before the host noticed", 500ms}, Case{"after", 4s}}) {
    SCOPED_TRACE(c.name);
    Session session(6);
    RigMachine& host = *session.host;
    RigMachine& stopped = *session.cut;
    const Instant stopAt = Instant{} + 9s;
    // As a killed process: nothing more from it, nothing to it.
    session.rig.world.at(stopAt, [&] { session.rig.network.silence(*stopped.endpoint); });
    RigMachine& again = addZigZagger(session.rig, 3);
    again.comesBackAs = &stopped;
    again.joinAfter = stopAt - Instant{} + c.downFor;
    ASSERT_TRUE(session.rig.run(1h));
    EXPECT_TRUE(host.noted("machine 3 came back from joiner4:40000")) << notesOf(host);
    EXPECT_GE(seatedFrom(host, 3), 2u) << notesOf(host);
    EXPECT_EQ(again.status, 0) << notesOf(again);
    EXPECT_EQ(again.lines, host.lines);
  }
}

// With its only other machine gone, the host plays on alone and starts each round as soon as
// it is ready itself: a machine that comes back is still waited for, for the round it can take.
TEST(ComingBack, TheOtherMachineOfATwoMachineSessionComesBackToAHostPlayingAlone) {
  for (const Duration downFor : {4s, 20s}) {
    SCOPED_TRACE(std::to_string(downFor.count()) + " ns down");
    NetworkRig rig(23, kSteadyLinks, 8);
    RigMachine& host = rig.addHost();
    RigMachine& stopped = addZigZagger(rig, 2);
    rig.machinesToStart = 2;
    const Instant stopAt = Instant{} + 9s;
    rig.world.at(stopAt, [&] { rig.network.silence(*stopped.endpoint); });
    RigMachine& again = addZigZagger(rig, 2);
    again.comesBackAs = &stopped;
    again.joinAfter = stopAt - Instant{} + downFor;
    ASSERT_TRUE(rig.run(1h));
    EXPECT_TRUE(host.noted("machine 2 was silent for 2 seconds")) << notesOf(host);
    EXPECT_TRUE(host.noted("machine 2 came back from joiner3:40000")) << notesOf(host);
    const std::size_t from = seatedFrom(host, 2);
    EXPECT_GE(from, 2u) << notesOf(host);
    EXPECT_LT(from, 8u) << notesOf(host);
    EXPECT_TRUE(again.noted("this machine plays as machine 2 from round " + std::to_string(from)))
        << notesOf(again);
    EXPECT_EQ(again.status, 0) << notesOf(again);
    EXPECT_EQ(again.lines, host.lines);
  }
}

TEST(ComingBack, TokensNotHandedOutForThisPlaceAreRefused) {
  // A token of another session: from a joiner of a session played first.
  SeatToken otherSessions;
  {
    NetworkRig other(3, kSteadyLinks, 1);
    other.addHost().randomKeys = 1;
    RigMachine& joiner = other.addJoiner();
    ASSERT_TRUE(other.run(10min));
    ASSERT_FALSE(joiner.tokens.empty());
    otherSessions = joiner.tokens.back();
  }
  SeatToken wrong;
  for (std::size_t i = 0; i < wrong.bytes.size(); ++i) {
    wrong.bytes[i] = static_cast<std::uint8_t>(7 * i + 1);
  }
  struct Case {
    const char* name;
    SeatToken token;
    bool replays;  // gives the token the machine that came back gave, after it
  };
  const Case cases[] = {{"a wrong token", wrong, false},
                        {"another session's token", otherSessions, false},
                        {"a greeting sent again", SeatToken{}, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Session session(4);
    RigMachine& host = *session.host;
    const Instant cutAt = Instant{} + 9s;
    session.rig.world.at(cutAt, [&] { session.rig.network.mute(*session.cut->endpoint, 5s); });
    RigMachine& back = addZigZagger(session.rig, 3);
    back.comesBackAs = session.cut;
    back.joinAfter = 14s;
    RigMachine& intruder = session.rig.addJoiner();
    intruder.token = c.token;
    if (c.replays) intruder.comesBackAs = session.cut;
    intruder.joinAfter = c.replays ? 16s : 12s;
    ASSERT_TRUE(session.rig.run(1h));
    EXPECT_EQ(intruder.status, 1) << notesOf(intruder);
    EXPECT_TRUE(
        intruder.noted("the host turned this machine away: it does not know the place "
                       "this machine comes back to"))
        << notesOf(intruder);
    // A token refused is of no use again: the machine forgets it.
    ASSERT_FALSE(intruder.tokens.empty());
    EXPECT_TRUE(intruder.tokens.back().empty());
    EXPECT_TRUE(host.noted("turned away a machine at joiner5:40000: it does not know the place"))
        << notesOf(host);
    // The machine whose place it was has it back all the same.
    EXPECT_TRUE(host.noted("machine 3 came back from joiner4:40000")) << notesOf(host);
    EXPECT_EQ(back.status, 0) << notesOf(back);
    EXPECT_EQ(back.lines, host.lines);
  }
}

TEST(ComingBack, NobodyElseTakesAPlaceKeptForItsMachine) {
  Session session(8);
  RigMachine& host = *session.host;
  const Instant cutAt = Instant{} + 9s;
  session.rig.world.at(cutAt, [&] { session.rig.network.mute(*session.cut->endpoint, 20s); });
  // Two newcomers while machine 3's place is kept: the first takes the free place 4, and the
  // other, which came while the first still waited, finds the session full at the round's start.
  RigMachine& first = addZigZagger(session.rig, 4);
  first.joinAfter = 13s;
  RigMachine& second = addZigZagger(session.rig, 1);
  second.joinAfter = 14s;
  RigMachine& back = addZigZagger(session.rig, 3);
  back.comesBackAs = session.cut;
  back.joinAfter = 29s;
  ASSERT_TRUE(session.rig.run(1h));
  EXPECT_TRUE(first.noted("this machine plays as machine 4 from round")) << notesOf(first);
  EXPECT_TRUE(second.noted("the session is full: this machine watches on")) << notesOf(second);
  EXPECT_FALSE(second.noted("this machine plays as machine")) << notesOf(second);
  EXPECT_TRUE(back.noted("this machine plays as machine 3 from round")) << notesOf(back);
  for (const RigMachine* machine : {&first, &second, &back}) {
    EXPECT_EQ(machine->status, 0) << notesOf(*machine);
    EXPECT_EQ(machine->lines, host.lines);
  }
}

}  // namespace
}  // namespace korva
