// Watchers of a network session, on the virtual world of machines: any number of them, never
// waited for and never counted among the machines, each playing the session from its start on
// the keys every machine confirmed, the watch delay behind the players; one that comes in the
// middle of a round or many rounds late catches up, and one that stops reading is let go
// without anybody's pace changing.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "net/join_code.h"
#include "net/network_title.h"
#include "platform/key_texts.h"
#include "platform/random_generator.h"
#include "support/network_rig.h"
#include "support/replay_check.h"
#include "support/scratch_folder.h"
#include "support/screen_text.h"

namespace korva {
namespace {

using namespace std::chrono_literals;

// Every message takes 20 ms, none is lost: the players' timing is the same from run to run, so
// anything a watcher did to it would show.
const LinkConditions kSteadyLinks{0, 0, 20ms, 20ms};

std::string rowText(const Display& display, int row) {
  const screen_text::Picture picture(display.frame);
  std::string text;
  for (int column = 1; column <= picture.width / kTextCellWidth; ++column) {
    const auto code = screen_text::readCell(picture, row, column).code();
    text += !code ? '?' : *code == 0 ? ' ' : static_cast<char>(*code);
  }
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

// The players of the sessions here: the host and three joiners typing random keys.
std::vector<RigMachine*> addPlayers(NetworkRig& rig) {
  std::vector<RigMachine*> players{&rig.addHost()};
  for (int i = 0; i < 3; ++i) players.push_back(&rig.addJoiner());
  for (std::size_t i = 0; i < players.size(); ++i) players[i]->randomKeys = i + 1;
  return players;
}

// The players of a session of long rounds: the computer steers rider 1 and each joiner zig-zags
// a rider of its own, so a round lasts some seconds.
std::vector<RigMachine*> addZigZaggingPlayers(NetworkRig& rig) {
  std::vector<RigMachine*> players{&rig.addHost()};
  const std::vector<std::pair<std::string, std::string>> zigZags = {
      {"i", "l"}, {std::string{keys::kUp}, std::string{keys::kRight}}, {"8", "6"}};
  for (const auto& [up, right] : zigZags) {
    RigMachine& joiner = rig.addJoiner();
    for (long k = 0; k < 400; ++k) joiner.presses.emplace_back(60 + 90 * k, k % 2 ? right : up);
    players.push_back(&joiner);
  }
  return players;
}

void expectRecordingReplays(const RigMachine& machine, const std::vector<std::string>& lines) {
  std::string last;
  std::vector<std::string> replayed;
  EXPECT_EQ(replayStatus(machine.recordFile, last, &replayed), 0) << last;
  EXPECT_EQ(replayed, lines);
}

TEST(Watchers, AnyNumberWatchEachPlaysTheHostsRoundsAndTheirPlayersPaceIsTheSame) {
  std::vector<std::string> lines;
  std::vector<std::vector<std::string>> pace;
  for (const int watchers : {0, 1, 10, 50}) {
    SCOPED_TRACE(std::to_string(watchers) + " watchers");
    ScratchFolder scratch("watchers");
    NetworkRig rig(17, kSteadyLinks, 3);
    const std::vector<RigMachine*> players = addPlayers(rig);
    std::vector<RigMachine*> watching;
    for (int i = 0; i < watchers; ++i) {
      RigMachine& watcher = rig.addWatcher();
      watcher.recordFile = scratch / ("watcher" + std::to_string(i) + ".korva");
      watching.push_back(&watcher);
    }
    ASSERT_TRUE(rig.run(30min));
    const RigMachine& host = *players.front();
    ASSERT_EQ(host.lines.size(), 3u) << notesOf(host);
    if (lines.empty()) {
      lines = host.lines;
      for (const RigMachine* player : players) pace.push_back(paceOf(*player));
    }
    for (std::size_t p = 0; p < players.size(); ++p) {
      const RigMachine& player = *players[p];
      EXPECT_EQ(player.status, 0) << notesOf(player);
      EXPECT_EQ(player.lines, lines) << "machine " << p + 1;
      // Each player's rounds began at the same moments, went back as often and waited as long
      // as with nobody watching: no watcher was ever waited for.
      EXPECT_EQ(paceOf(player), pace[p]) << "machine " << p + 1;
    }
    for (const RigMachine* watcher : watching) {
      EXPECT_EQ(watcher->status, 0) << notesOf(*watcher);
      EXPECT_EQ(watcher->lines, lines);
      EXPECT_TRUE(watcher->noted("the session's 3 rounds are played")) << notesOf(*watcher);
      EXPECT_TRUE(watcher->tokens.empty()) << "a watcher has no place to come back to";
      expectRecordingReplays(*watcher, lines);
    }
  }
}

TEST(Watchers, AWatcherSeesEachStepTheWatchDelayAfterThePlayers) {
  for (const Duration delay : {Duration{0}, Duration{1s}, Duration{30s}}) {
    SCOPED_TRACE(std::to_string(std::chrono::duration<double>(delay).count()) + " s");
    NetworkRig rig(5, kSteadyLinks, 2);
    rig.watchDelay = delay;
    const std::vector<RigMachine*> players = addZigZaggingPlayers(rig);
    RigMachine& watcher = rig.addWatcher();
    ASSERT_TRUE(rig.run(30min));
    const RigMachine& host = *players.front();
    EXPECT_EQ(watcher.lines, host.lines) << notesOf(watcher);
    const std::vector<std::string> hostPace = paceOf(host);
    const std::vector<std::string> watcherPace = paceOf(watcher);
    ASSERT_EQ(watcherPace.size(), hostPace.size());
    for (std::size_t r = 0; r < hostPace.size(); ++r) {
      const double behind = firstStepOf(watcherPace[r]) - firstStepOf(hostPace[r]);
      // The watch delay and the margin that lets the confirmed steps come first, to the
      // millisecond the clocks agree to over a steady link.
      const double expected = std::chrono::duration<double, std::milli>(delay).count() + 150;
      EXPECT_NEAR(behind, expected, 1.0) << watcherPace[r];
    }
  }
}

TEST(Watchers, TheTitleCountsWatchersApartFromTheMachines) {
  NetworkRig rig(9, kSteadyLinks, 1);
  // A person at the host starts the session a while after everyone has come.
  RigMachine& host = rig.addHost();
  host.attended = true;
  host.presses = {{150, " "}};
  RigMachine& joiner = rig.addJoiner();
  rig.machinesToStart = kMostMachines;
  std::vector<RigMachine*> watchers;
  for (int i = 0; i < 3; ++i) watchers.push_back(&rig.addWatcher());
  std::vector<std::string> rows;
  rig.world.at(Instant{} + 1s, [&] {
    for (const RigMachine* machine : {&host, &joiner, watchers.front()}) {
      ASSERT_NE(machine->display, nullptr);
      rows.push_back(rowText(*machine->display, kStatusRow));
    }
  });
  ASSERT_TRUE(rig.run(30min));
  ASSERT_EQ(rows.size(), 3u);
  // The host's line has no room for the whole word.
  EXPECT_EQ(rows[0], "HOSTING ON PORT 25800  CODE " + joinCodeText(rig.code) +
                         "  MACHINES 1 2  ANY KEY STARTS  3 WATCH");
  EXPECT_EQ(rows[1], "MACHINE 2 AT host:25800  MACHINES 1 2  3 WATCHING");
  EXPECT_EQ(rows[2], "WATCHING host:25800  MACHINES 1 2  3 WATCHING");
  for (const RigMachine* watcher : watchers) EXPECT_EQ(watcher->lines, host.lines);
}

TEST(Watchers, AWatcherThatComesMidRoundCatchesUpAndIsNeverWaitedFor) {
  // Where the second round lies, from the session played without a watcher.
  NetworkRig alone(23, kSteadyLinks, 3);
  const std::vector<RigMachine*> players = addZigZaggingPlayers(alone);
  ASSERT_TRUE(alone.run(30min));
  const std::vector<std::string> pace = paceOf(*players.front());
  ASSERT_EQ(pace.size(), 3u);
  const double secondStarts = firstStepOf(pace[1]);
  const double thirdStarts = firstStepOf(pace[2]);
  RandomGenerator pick(2027);
  for (int trial = 0; trial < 3; ++trial) {
    // At a random step of the second round.
    const double at = secondStarts + pick.nextUnit() * (thirdStarts - secondStarts - 3000);
    SCOPED_TRACE("joining at " + std::to_string(at) + " ms");
    ScratchFolder scratch("midround");
    NetworkRig rig(23, kSteadyLinks, 3);
    const std::vector<RigMachine*> playing = addZigZaggingPlayers(rig);
    RigMachine& watcher = rig.addWatcher();
    watcher.joinAfter = std::chrono::milliseconds{static_cast<long>(at)};
    watcher.recordFile = scratch / "late.korva";
    ASSERT_TRUE(rig.run(30min));
    const RigMachine& host = *playing.front();
    EXPECT_EQ(host.lines, alone.machines.front()->lines);
    for (std::size_t p = 0; p < playing.size(); ++p) {
      EXPECT_EQ(paceOf(*playing[p]), paceOf(*alone.machines[p])) << "machine " << p + 1;
    }
    EXPECT_EQ(watcher.status, 0) << notesOf(watcher);
    EXPECT_EQ(watcher.lines, host.lines);
    // From the session's start, however late it came.
    expectRecordingReplays(watcher, host.lines);
  }
}

TEST(Watchers, AWatcherTwentyRoundsLateCatchesUpToTheDelayBehindThePlayers) {
  // When the host's 21st round begins, from the session played without a watcher.
  NetworkRig alone(31, kSteadyLinks, 24);
  const std::vector<RigMachine*> played = addPlayers(alone);
  ASSERT_TRUE(alone.run(1h));
  const std::vector<std::string> pace = paceOf(*played.front());
  ASSERT_EQ(pace.size(), 24u);

  ScratchFolder scratch("twenty");
  NetworkRig rig(31, kSteadyLinks, 24);
  const std::vector<RigMachine*> players = addPlayers(rig);
  RigMachine& watcher = rig.addWatcher();
  watcher.recordFile = scratch / "late.korva";
  watcher.joinAfter = std::chrono::milliseconds{static_cast<long>(firstStepOf(pace[20]))};
  ASSERT_TRUE(rig.run(1h));
  const RigMachine& host = *players.front();
  ASSERT_EQ(host.lines.size(), 24u);
  EXPECT_EQ(watcher.status, 0) << notesOf(watcher);
  EXPECT_EQ(watcher.lines, host.lines);
  expectRecordingReplays(watcher, host.lines);
  // Caught up before the next round: the rounds after the one it came into are shown the watch
  // delay and the margin behind the host's.
  const std::vector<std::string> hostPace = paceOf(host);
  const std::vector<std::string> watcherPace = paceOf(watcher);
  ASSERT_EQ(watcherPace.size(), 24u);
  for (std::size_t r = 22; r < 24; ++r) {
    EXPECT_NEAR(firstStepOf(watcherPace[r]) - firstStepOf(hostPace[r]), 1150.0, 1.0)
        << watcherPace[r];
  }
}

TEST(Watchers, AWatcherThatStopsReadingIsLetGoAndNobodysPaceChanges) {
  NetworkRig alone(41, kSteadyLinks, 3);
  const std::vector<RigMachine*> unwatched = addZigZaggingPlayers(alone);
  ASSERT_TRUE(alone.run(30min));

  NetworkRig rig(41, kSteadyLinks, 3);
  const std::vector<RigMachine*> players = addZigZaggingPlayers(rig);
  RigMachine& stopping = rig.addWatcher();
  RigMachine& staying = rig.addWatcher();
  // In the middle of the second round it goes silent, as a stopped process does.
  const double second = firstStepOf(paceOf(*unwatched.front())[1]);
  rig.world.at(Instant{} + std::chrono::milliseconds{static_cast<long>(second) + 1000},
               [&] { rig.network.silence(*stopping.endpoint); });
  ASSERT_TRUE(rig.run(30min));
  const RigMachine& host = *players.front();
  // It heard nothing more either, and gave up the session.
  EXPECT_EQ(stopping.status, 1);
  EXPECT_TRUE(stopping.noted("lost the host")) << notesOf(stopping);
  EXPECT_TRUE(host.noted("the watcher at joiner5:40000 was silent for 2 seconds")) << notesOf(host);
  for (std::size_t p = 0; p < players.size(); ++p) {
    EXPECT_EQ(players[p]->status, 0) << notesOf(*players[p]);
    EXPECT_EQ(players[p]->lines, unwatched[p]->lines);
    EXPECT_EQ(paceOf(*players[p]), paceOf(*unwatched[p])) << "machine " << p + 1;
  }
  EXPECT_EQ(staying.status, 0) << notesOf(staying);
  EXPECT_EQ(staying.lines, host.lines);
}

}  // namespace
}  // namespace korva
