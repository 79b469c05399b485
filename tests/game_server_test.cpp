// A session server with machines on the stand-in network, on virtual time: sessions made three
// ways, who starts them, every machine's rounds against the server's own game, its recordings,
// its limits, sessions that end, and the server's stop.
#include "server/game_server.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "net/join_code.h"
#include "net/network_title.h"
#include "net/seat_book.h"
#include "platform/directory_keeper.h"
#include "platform/headless/headless_machine.h"
#include "replay/recording_file.h"
#include "replay/session_runs.h"
#include "server/directory_placement.h"
#include "support/headless_game.h"
#include "support/network_rig.h"
#include "support/scratch_folder.h"
#include "support/screen_text.h"

namespace korva {
namespace {

using namespace std::chrono_literals;

const LinkConditions kSteadyLinks{0, 0, 20ms, 20ms};
const LinkConditions kBadLinks{0.10, 0.05, 0ms, 120ms};

// A session server in the rig's world, where the rig's joiners connect, serving until `stopAt`
// or until every machine has ended and no session is left.
class ServerRig {
 public:
  explicit ServerRig(std::uint64_t seed, LinkConditions conditions = kSteadyLinks)
      : rig(seed, conditions, 0) {
    const VirtualWorld::Machine id = rig.world.add([this] { serve(); });
    endpoint = &rig.network.endpoint(id, "server:25800");
    rig.joinTo = endpoint;
    setup.gameVersion = "1.0.0";
    setup.linkBase = "https://korva.example.org";
    setup.glyphFolders = {committedAssetsFolder()};
    setup.log = [this](const std::string& line) {
      log.push_back(line);
      logTimes.push_back(rig.world.now());
    };
  }

  RigMachine& add(SessionAsk ask, std::uint64_t keys) {
    RigMachine& machine = rig.addJoiner();
    machine.ask = ask;
    machine.randomKeys = keys;
    return machine;
  }

  bool run(Duration limit) { return rig.run(limit); }

  // The log's lines that hold `part`.
  std::vector<std::string> logged(const std::string& part) const {
    std::vector<std::string> lines;
    for (const std::string& line : log) {
      if (line.find(part) != std::string::npos) lines.push_back(line);
    }
    return lines;
  }
  // The round lines the server's own game of a session told, as its machines print theirs.
  std::vector<std::string> serverRounds(const std::string& code) const {
    std::vector<std::string> rounds;
    const std::string prefix = "session " + code + ": round ";
    for (const std::string& line : log) {
      if (line.starts_with(prefix)) rounds.push_back(line.substr(prefix.size() - 6));
    }
    return rounds;
  }
  std::string logText() const {
    std::string all;
    for (const std::string& line : log) all += "\n  " + line;
    return all;
  }

  NetworkRig rig;
  ServerSetup setup;
  SimulatedEndpoint* endpoint = nullptr;
  std::optional<Instant> stopAt;
  std::vector<std::string> log;
  std::vector<Instant> logTimes;
  // Looked at by the test while the server runs, at moments it sets.
  std::function<void(GameServer&)> watch;
  std::vector<ServerEntry> entries;
  std::vector<std::size_t> sessionCounts;
  // Where the server asks where machines go; none: its own sessions.
  SessionPlacement* placement = nullptr;

 private:
  bool machinesAllEnded() const {
    return std::all_of(rig.machines.begin(), rig.machines.end(),
                       [](const auto& machine) { return machine->status.has_value(); });
  }

  void serve() {
    WorldClock clock(rig.world);
    GameServer server(*endpoint, clock, setup);
    if (placement != nullptr) server.placeWith(placement);
    Instant nextLook = clock.now();
    for (;;) {
      const Duration wait = server.serve();
      if (clock.now() >= nextLook) {
        entries.push_back(server.entry());
        sessionCounts.push_back(server.sessionCount());
        if (watch) watch(server);
        nextLook += 250ms;
      }
      if (stopAt && clock.now() >= *stopAt) break;
      if (!stopAt && machinesAllEnded() && server.sessionCount() == 0) break;
      endpoint->waitForTraffic(std::min<Duration>(wait, 50ms));
    }
    server.stop("the server stopped");
    // The goodbyes go out before the server is gone.
    const Instant until = clock.now() + 500ms;
    while (clock.now() < until) {
      NetworkEvent event;
      while (endpoint->poll(event)) {
      }
      endpoint->waitForTraffic(until - clock.now());
    }
  }
};

std::string codeOf(const std::string& link) {
  return link.substr(link.find('#') + 1);
}

// When a machine played its first round's first step, on its clock: "round 1 first step at
// 1234.567 ms, ..." in its line about the round's play.
std::optional<Instant> firstStepAt(const RigMachine& machine) {
  for (const std::string& line : machine.stats) {
    if (!line.starts_with("round 1 first step at ")) continue;
    const double ms = std::stod(line.substr(22));
    return Instant{} +
           std::chrono::duration_cast<Duration>(std::chrono::duration<double, std::milli>(ms));
  }
  return std::nullopt;
}

// The text of a row of the machine's screen as it stands (blank cells as spaces, trimmed).
std::string rowText(const Display& display, int row) {
  const screen_text::Picture picture(display.frame);
  std::string text;
  for (int column = 1; column <= 80; ++column) {
    const auto cell = screen_text::readCell(picture, row, column);
    const auto code = cell.blank() ? std::optional<int>{' '} : cell.code();
    text += code && *code >= ' ' && *code < 127 ? static_cast<char>(*code) : '?';
  }
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

// The rounds a machine played out, without a last round it was stopped inside.
std::vector<std::string> playedOut(const std::vector<std::string>& lines) {
  std::vector<std::string> played;
  for (const std::string& line : lines) {
    if (line.find(" stopped ") == std::string::npos) played.push_back(line);
  }
  return played;
}

// Every machine's rounds played out are the server's own, in order; the server's game may have
// played the last of them out already when the machines were stopped inside it.
void expectRoundsAgree(const ServerRig& server, const std::vector<const RigMachine*>& machines,
                       std::size_t least) {
  ASSERT_FALSE(machines.empty());
  const std::string code = codeOf(machines.front()->sessionLinks.at(0));
  const std::vector<std::string> ours = server.serverRounds(code);
  for (const RigMachine* machine : machines) {
    SCOPED_TRACE(notesOf(*machine));
    const std::vector<std::string> theirs = playedOut(machine->lines);
    EXPECT_GE(theirs.size(), least);
    ASSERT_LE(theirs.size(), ours.size()) << server.logText();
    EXPECT_TRUE(std::equal(theirs.begin(), theirs.end(), ours.begin())) << server.logText();
  }
}

TEST(GameServer, ANewSessionStartsAtItsMakersKeyOnceAnotherIsInAndFollowsEveryRound) {
  ServerRig server(3);
  server.stopAt = Instant{} + 90s;
  // The maker types at once (alone: nothing starts), then again after the second machine came.
  RigMachine& maker = server.add(SessionAsk::NewSession, 1);
  maker.randomKeys.reset();
  maker.attended = true;
  maker.presses = {{20, " "}, {300, "x"}};
  for (long poll = 400; poll < 40000; poll += 200) maker.presses.emplace_back(poll, " ");
  RigMachine& friendly = server.add(SessionAsk::ByCode, 7);
  friendly.joinAfter = 1s;
  server.rig.world.at(Instant{} + 900ms, [&] {
    ASSERT_EQ(maker.sessionLinks.size(), 1u);
    friendly.code = parseJoinCode(codeOf(maker.sessionLinks[0]));
  });
  ASSERT_TRUE(server.run(10min));
  ASSERT_EQ(friendly.sessionLinks, maker.sessionLinks);
  EXPECT_TRUE(maker.sessionLinks[0].starts_with("https://korva.example.org/#"));
  // Nothing began before the second machine; its maker's key after that began it.
  const auto began = server.logged(": round 1 ");
  ASSERT_EQ(began.size(), 1u) << server.logText();
  const auto joined = server.logged("machine 2 joined");
  ASSERT_EQ(joined.size(), 1u);
  const auto first = firstStepAt(maker);
  ASSERT_TRUE(first);
  EXPECT_GT(*first, Instant{} + friendly.joinAfter);
  expectRoundsAgree(server, {&maker, &friendly}, 3);
  EXPECT_TRUE(maker.noted("the server left the session")) << notesOf(maker);
  EXPECT_TRUE(friendly.noted("the server left the session")) << notesOf(friendly);
}

TEST(GameServer, OnlyTheMakersKeyStartsANewSessionAndEachTitleSaysWhoStarts) {
  ServerRig server(4);
  server.stopAt = Instant{} + 12s;
  RigMachine& maker = server.add(SessionAsk::NewSession, 1);
  maker.randomKeys.reset();
  RigMachine& other = server.add(SessionAsk::ByCode, 2);
  other.randomKeys.reset();
  other.attended = true;
  // The other machine's keys, many of them, start nothing.
  for (long poll = 100; poll < 1000; poll += 50) other.presses.emplace_back(poll, " ");
  other.joinAfter = 1s;
  server.rig.world.at(Instant{} + 900ms,
                      [&] { other.code = parseJoinCode(codeOf(maker.sessionLinks.at(0))); });
  std::string makersTitle;
  std::string othersTitle;
  server.rig.world.at(Instant{} + 5s, [&] {
    ASSERT_NE(maker.display, nullptr);
    ASSERT_NE(other.display, nullptr);
    makersTitle = rowText(*maker.display, kStatusRow);
    othersTitle = rowText(*other.display, kStatusRow);
  });
  ASSERT_TRUE(server.run(20s));
  const std::string link = maker.sessionLinks.at(0);
  EXPECT_EQ(makersTitle, "MACHINE 1  " + link + "  MACHINES 1 2  ANY KEY STARTS");
  EXPECT_EQ(othersTitle, link + "  MACHINES 1 2  MACHINE 1 STARTS");
  EXPECT_TRUE(server.logged(": round 1 ").empty()) << server.logText();
  EXPECT_EQ(server.entries.back().sessions, 1);
  EXPECT_TRUE(server.entries.back().waiting.empty()) << "a new session is never listed";
}

TEST(GameServer, QuickPlayFillsSessionsOfFourAndPutsNoMachineInTwo) {
  ServerRig server(5);
  server.stopAt = Instant{} + 40s;
  std::vector<RigMachine*> machines;
  for (int i = 0; i < 8; ++i) {
    RigMachine& machine = server.add(SessionAsk::QuickPlay, 100 + static_cast<std::uint64_t>(i));
    machine.joinAfter = std::chrono::milliseconds{150 * i};
    machines.push_back(&machine);
  }
  ASSERT_TRUE(server.run(5min));
  std::map<std::string, std::vector<const RigMachine*>> bySession;
  for (const RigMachine* machine : machines) {
    ASSERT_EQ(machine->sessionLinks.size(), 1u) << notesOf(*machine);
    bySession[codeOf(machine->sessionLinks[0])].push_back(machine);
  }
  ASSERT_EQ(bySession.size(), 2u);
  for (const auto& [code, in] : bySession) {
    SCOPED_TRACE(code);
    EXPECT_EQ(in.size(), 4u);
    expectRoundsAgree(server, in, 2);
    EXPECT_EQ(server.logged("session " + code + ": opened").size(), 1u);
    // It began at once at four, well before its countdown from its second machine was over.
    Duration secondCame = Duration::max();
    std::vector<Duration> joins;
    for (const RigMachine* machine : in) joins.push_back(machine->joinAfter);
    std::sort(joins.begin(), joins.end());
    secondCame = joins[1];
    for (const RigMachine* machine : in) {
      const auto first = firstStepAt(*machine);
      ASSERT_TRUE(first) << notesOf(*machine);
      EXPECT_LT(*first, Instant{} + secondCame + kQuickPlayCountdown - 2s);
    }
  }
}

TEST(GameServer, AReportNoMachineEndsEndsByItselfOnTheServersWord) {
  ServerRig server(12);
  server.stopAt = Instant{} + 70s;
  RigMachine& maker = server.add(SessionAsk::NewSession, 1);
  maker.randomKeys.reset();
  maker.attended = true;
  maker.presses = {{300, " "}};  // the title's key, then none
  RigMachine& other = server.add(SessionAsk::ByCode, 2);
  other.randomKeys.reset();
  other.attended = true;
  other.joinAfter = 1s;
  server.rig.world.at(Instant{} + 900ms,
                      [&] { other.code = parseJoinCode(codeOf(maker.sessionLinks.at(0))); });
  ASSERT_TRUE(server.run(3min));
  expectRoundsAgree(server, {&maker, &other}, 2);
  // "round N first step at T ms, S steps, ...": each report waited its while, then ended.
  std::vector<std::pair<double, long>> rounds;
  for (const std::string& line : maker.stats) {
    if (!line.starts_with("round ")) continue;
    const auto at = line.find(" first step at ");
    const auto steps = line.find(" ms, ");
    if (at == std::string::npos || steps == std::string::npos) continue;
    rounds.emplace_back(std::stod(line.substr(at + 15)), std::stol(line.substr(steps + 5)));
  }
  ASSERT_GE(rounds.size(), 2u) << notesOf(maker);
  for (std::size_t r = 1; r < rounds.size(); ++r) {
    const double endedAt = rounds[r - 1].first + 10.0 * static_cast<double>(rounds[r - 1].second);
    const double gap = rounds[r].first - endedAt;
    const double least = std::chrono::duration<double, std::milli>(kServerReportLimit).count();
    EXPECT_GE(gap, least) << "report " << r;
    EXPECT_LT(gap, least + 8000) << "report " << r;
  }
}

TEST(GameServer, AQuickPlaySessionOfTwoStartsByItselfAfterItsCountdown) {
  ServerRig server(6);
  server.stopAt = Instant{} + 20s;
  RigMachine& first = server.add(SessionAsk::QuickPlay, 1);
  RigMachine& second = server.add(SessionAsk::QuickPlay, 2);
  second.joinAfter = 2s;
  ASSERT_TRUE(server.run(2min));
  ASSERT_EQ(first.sessionLinks, second.sessionLinks);
  // Waiting, it was listed with its machines; once begun, it was no longer.
  bool listedWithOne = false;
  bool listedWithTwo = false;
  for (const ServerEntry& entry : server.entries) {
    for (const WaitingSession& waiting : entry.waiting) {
      EXPECT_EQ(joinCodeText(waiting.code), codeOf(first.sessionLinks[0]));
      listedWithOne = listedWithOne || waiting.machines == 1;
      listedWithTwo = listedWithTwo || waiting.machines == 2;
    }
  }
  EXPECT_TRUE(listedWithOne);
  EXPECT_TRUE(listedWithTwo);
  EXPECT_TRUE(server.entries.back().waiting.empty());
  // The first round's steps began once the five seconds from the second machine's coming were
  // over, and the round's start had reached both.
  const auto joined = std::find_if(server.log.begin(), server.log.end(), [](const auto& line) {
    return line.find("machine 2 joined") != std::string::npos;
  });
  ASSERT_NE(joined, server.log.end());
  const Instant joinedAt = server.logTimes[static_cast<std::size_t>(joined - server.log.begin())];
  EXPECT_GE(joinedAt, Instant{} + 2s);
  for (const RigMachine* machine : {&first, &second}) {
    const auto at = firstStepAt(*machine);
    ASSERT_TRUE(at) << notesOf(*machine);
    EXPECT_GE(*at, joinedAt + kQuickPlayCountdown);
    EXPECT_LT(*at, joinedAt + kQuickPlayCountdown + 1500ms);
  }
  expectRoundsAgree(server, {&first, &second}, 1);
}

TEST(GameServer, AMachineThatComesLaterTakesMachine1sPlaceOnceItsPlayerLeft) {
  ServerRig server(12);
  server.stopAt = Instant{} + 15s + kPlaceKept + 45s;
  RigMachine& first = server.add(SessionAsk::QuickPlay, 1);
  RigMachine& second = server.add(SessionAsk::QuickPlay, 2);
  second.joinAfter = 500ms;
  // Machine 1's player goes mid-session; a machine that comes with the session's code once the
  // place is no longer kept for it watches, and is seated at a round's start in the place
  // machine 1 left, on a server that plays as no machine.
  server.rig.world.at(Instant{} + 15s, [&] { server.rig.network.silence(*first.endpoint); });
  RigMachine& late = server.add(SessionAsk::ByCode, 3);
  late.joinAfter = 15s + kPlaceKept + 5s;
  server.rig.world.at(Instant{} + 20s, [&] {
    ASSERT_EQ(second.sessionLinks.size(), 1u);
    late.code = parseJoinCode(codeOf(second.sessionLinks[0]));
  });
  ASSERT_TRUE(server.run(10min));
  ASSERT_EQ(late.sessionLinks, second.sessionLinks);
  EXPECT_TRUE(late.noted("the session is under way: this machine watches it")) << notesOf(late);
  const auto seated = std::find_if(late.notes.begin(), late.notes.end(), [](const auto& note) {
    return note.starts_with("this machine plays as machine 1 from round ");
  });
  ASSERT_NE(seated, late.notes.end()) << notesOf(late);
  const std::string from = seated->substr(seated->rfind(' ') + 1);
  // It played that round and the next, and each of its rounds is the server's own.
  const std::vector<std::string> ours = server.serverRounds(codeOf(second.sessionLinks[0]));
  const std::vector<std::string> theirs = playedOut(late.lines);
  const auto played = std::find_if(theirs.begin(), theirs.end(), [&](const auto& line) {
    return line.starts_with("round " + from + " ");
  });
  ASSERT_NE(played, theirs.end()) << notesOf(late);
  EXPECT_GE(theirs.end() - played, 2);
  for (const std::string& line : theirs) {
    EXPECT_NE(std::find(ours.begin(), ours.end(), line), ours.end()) << line << server.logText();
  }
  expectRoundsAgree(server, {&second}, 3);
}

TEST(GameServer, MachinesOverBadLinksAgreeWithTheServersOwnGameAndItsRecordingReplays) {
  ScratchFolder folder("server-recordings");
  ServerRig server(8, kBadLinks);
  server.setup.recordings = folder.path();
  server.stopAt = Instant{} + 60s;
  std::vector<const RigMachine*> machines;
  for (int i = 0; i < 4; ++i) {
    RigMachine& machine = server.add(SessionAsk::QuickPlay, 20 + static_cast<std::uint64_t>(i));
    machine.joinAfter = std::chrono::milliseconds{100 * i};
    machine.clockOffset = std::chrono::seconds{i * 3 - 4};
    machines.push_back(&machine);
  }
  ASSERT_TRUE(server.run(5min));
  expectRoundsAgree(server, machines, 3);
  EXPECT_TRUE(server.logged("parted").empty()) << server.logText();

  std::vector<std::filesystem::path> kept;
  for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
    kept.push_back(entry.path());
  }
  ASSERT_EQ(kept.size(), 1u);
  const std::string code = codeOf(machines.front()->sessionLinks.at(0));
  EXPECT_NE(kept[0].filename().string().find(code), std::string::npos) << kept[0];
  // The recording replays with the server's own lines, the round it stopped inside included.
  const auto read = readRecordingFile(kept[0]);
  ASSERT_TRUE(std::holds_alternative<Recording>(read)) << std::get<std::string>(read);
  const Recording& recording = std::get<Recording>(read);
  HeadlessMachine machine;
  PlayState state;
  SeededChance chance(state.generator);
  ASSERT_TRUE(recording.seed.has_value());
  chance.useSeed(*recording.seed);
  ReplayWaits waits(machine.clock(), nullptr);
  Game game{state,
            waits,
            machine.tones(),
            chance,
            machine.clock(),
            machine.presentation(),
            {committedAssetsFolder()}};
  std::vector<std::string> replayed;
  const ReplayOutcome outcome =
      replaySession(game, waits, recording, ReplayPace::AtOnce,
                    [&](const std::string& line) { replayed.push_back(line); });
  EXPECT_EQ(outcome.status, 0);
  EXPECT_FALSE(outcome.divergence.has_value());
  std::vector<std::string> told = server.serverRounds(code);
  ASSERT_FALSE(told.empty());
  ASSERT_GE(replayed.size(), told.size());
  EXPECT_TRUE(std::equal(told.begin(), told.end(), replayed.begin()));
}

TEST(GameServer, ASessionWhoseMachinesAllLeaveIsGone) {
  ServerRig server(9);
  RigMachine& first = server.add(SessionAsk::QuickPlay, 1);
  RigMachine& second = server.add(SessionAsk::QuickPlay, 2);
  second.joinAfter = 500ms;
  // Both leave as a machine does that goes silent, mid-session.
  server.rig.world.at(Instant{} + 15s, [&] {
    server.rig.network.silence(*first.endpoint);
    server.rig.network.silence(*second.endpoint);
  });
  bool seenSession = false;
  bool goneAgain = false;
  server.watch = [&](GameServer& live) {
    if (live.sessionCount() == 1) seenSession = true;
    if (seenSession && live.sessionCount() == 0) goneAgain = true;
  };
  server.stopAt = Instant{} + 30s;
  server.run(1min);
  EXPECT_TRUE(seenSession);
  EXPECT_TRUE(goneAgain) << server.logText();
  EXPECT_EQ(server.logged(": ended: its last machine left").size(), 1u) << server.logText();
}

// A machine turned away at one of the server's limits, and what it reads.
struct AtALimit {
  std::string name;
  std::function<void(ServerRig&)> make;  // the limit, the machines before the one refused
  std::string read;                      // the refused machine's note, in part
};

TEST(GameServer, AMachinePastALimitIsTurnedAwayWithTheLimitNamed) {
  const std::vector<AtALimit> cases = {
      {"sessions in all",
       [](ServerRig& server) {
         server.setup.limits.mostSessions = 2;
         for (int i = 0; i < 2; ++i) server.add(SessionAsk::NewSession, 1);
       },
       "the server turned this machine away: the server holds the most sessions it may (2)"},
      {"new sessions a minute from one address",
       [](ServerRig& server) {
         server.setup.limits.newSessionsAMinute = 3;
         for (int i = 0; i < 3; ++i) {
           server.add(SessionAsk::NewSession, 1)
               .endpoint->setAddress("household:4000" + std::to_string(i));
         }
       },
       "the most new sessions an address may open in a minute (3) have come from this one"},
      {"machines from one address",
       [](ServerRig& server) {
         server.setup.limits.machinesAtOnce = 2;
         for (int i = 0; i < 2; ++i) {
           server.add(SessionAsk::QuickPlay, 1)
               .endpoint->setAddress("household:4000" + std::to_string(i));
         }
       },
       "the most machines one address may have on the server (2) are in already"},
      {"a code no session has", [](ServerRig& server) { server.add(SessionAsk::QuickPlay, 1); },
       "the session code is wrong"},
  };
  for (const auto& [name, make, read] : cases) {
    SCOPED_TRACE(name);
    ServerRig server(10);
    server.stopAt = Instant{} + 8s;
    make(server);
    RigMachine& refused = server.add(
        name == "a code no session has" ? SessionAsk::ByCode : SessionAsk::NewSession, 9);
    if (name == "a code no session has") refused.code = 0x1234'5678u;
    if (name == "machines from one address") refused.ask = SessionAsk::QuickPlay;
    if (name.find("one address") != std::string::npos) {
      refused.endpoint->setAddress("household:40009");
    }
    refused.joinAfter = 1s;
    server.run(30s);
    EXPECT_EQ(refused.status, 1);
    EXPECT_TRUE(refused.noted(read)) << notesOf(refused);
    EXPECT_TRUE(refused.sessionLinks.empty());
    EXPECT_EQ(server.logged("turned away a machine at").size(), 1u) << server.logText();
  }
}

TEST(GameServer, StoppingEndsEverySessionWithAGoodbyeToEachMachine) {
  ServerRig server(11);
  server.stopAt = Instant{} + 20s;
  std::vector<const RigMachine*> machines;
  for (int i = 0; i < 6; ++i) {
    RigMachine& machine = server.add(SessionAsk::QuickPlay, 30 + static_cast<std::uint64_t>(i));
    machine.joinAfter = std::chrono::milliseconds{200 * i};
    machines.push_back(&machine);
  }
  ASSERT_TRUE(server.run(2min));
  for (const RigMachine* machine : machines) {
    EXPECT_EQ(machine->status, 1);
    EXPECT_TRUE(machine->noted("the server left the session")) << notesOf(*machine);
    // Said at once, not after the two seconds of silence that drop a machine.
    EXPECT_FALSE(machine->noted("nothing heard"));
  }
  EXPECT_EQ(server.logged(": ended: the server stopped").size(), 2u) << server.logText();
}

// ---- a server of a fleet -------------------------------------------------------------------

// The fleet's directory as the test has it answer: every call recorded, each answer set.
struct FleetAnswers {
  std::mutex lock;
  DirectorySeat quickPlay;
  DirectorySeat newSession;
  DirectoryFind find;
  DirectoryArrival arrival = DirectoryArrival::Seated;
  bool away = false;
  std::vector<std::string> calls;  // "quick play from ADDRESS", "arrive CODE placed N", ...
  std::vector<DirectoryServer> announced;
};

class ScriptedDirectory final : public Directory {
 public:
  explicit ScriptedDirectory(FleetAnswers& answers) : answers_(answers) {}
  void announce(const DirectoryServer& server, const std::vector<DirectorySession>&,
                const std::vector<std::string>&) override {
    std::lock_guard hold(answers_.lock);
    check();
    answers_.announced.push_back(server);
  }
  void withdraw(const std::string&, const std::vector<std::string>&) override {}
  DirectoryListing listing(const std::string&) override {
    std::lock_guard hold(answers_.lock);
    check();
    return {};
  }
  DirectorySeat quickPlay(const DirectoryAsk& ask) override {
    std::lock_guard hold(answers_.lock);
    check();
    answers_.calls.push_back("quick play from " + ask.address);
    DirectorySeat seat = answers_.quickPlay;
    if (seat.kind == DirectorySeat::Kind::NewSession && seat.code.empty()) seat.code = ask.newCode;
    return seat;
  }
  DirectorySeat newSessionElsewhere(const DirectoryAsk& ask) override {
    std::lock_guard hold(answers_.lock);
    check();
    answers_.calls.push_back("new session elsewhere from " + ask.address);
    return answers_.newSession;
  }
  DirectoryFind find(const std::string&, const std::string& code) override {
    std::lock_guard hold(answers_.lock);
    check();
    answers_.calls.push_back("find " + code);
    return answers_.find;
  }
  DirectoryArrival arrive(const std::string&, const std::string& code, const std::string& address,
                          int placed, std::uint64_t) override {
    std::lock_guard hold(answers_.lock);
    check();
    answers_.calls.push_back("arrive " + code + " from " + address + " after " +
                             std::to_string(placed));
    return answers_.arrival;
  }

 private:
  void check() const {
    if (answers_.away) throw DirectoryOutOfReach("the fleet's stand-in store is away");
  }
  FleetAnswers& answers_;
};

class ScriptedAccess final : public DirectoryAccess {
 public:
  explicit ScriptedAccess(FleetAnswers& answers) : answers_(answers) {}
  std::unique_ptr<Directory> open() override {
    return std::make_unique<ScriptedDirectory>(answers_);
  }
  std::string shown() const override { return "redis://:***@fleet:6379"; }

 private:
  FleetAnswers& answers_;
};

ServerEntry serverWithRoom(int most) {
  ServerEntry entry;
  entry.linkBase = "https://korva.example.org";
  entry.gameVersion = "1.0.0";
  entry.mostSessions = most;
  return entry;
}

// A server rig whose server places machines through the fleet's scripted directory.
struct FleetRig {
  explicit FleetRig(std::uint64_t seed) : server(seed) {
    placement.emplace(keeper,
                      FleetServer{"here", "https://korva.example.org", 25800, "north", "1.0.0"},
                      [] { return serverWithRoom(200); });
    server.placement = &*placement;
    server.stopAt = Instant{} + 4s;
  }
  std::string calls() {
    std::lock_guard hold(answers.lock);
    std::string all;
    for (const std::string& call : answers.calls) all += "\n  " + call;
    return all;
  }
  bool anyCall(const std::string& part) {
    std::lock_guard hold(answers.lock);
    return std::any_of(answers.calls.begin(), answers.calls.end(), [&](const std::string& call) {
      return call.find(part) != std::string::npos;
    });
  }

  FleetAnswers answers;
  ScriptedAccess access{answers};
  DirectoryKeeper keeper{access, {}};
  ServerRig server;
  std::optional<DirectoryPlacement> placement;
};

const std::uint64_t kElsewhereCode = *parseJoinCode("K7QMX-9RTBH");

struct SentCase {
  const char* what;
  SessionAsk ask;
  std::function<void(FleetAnswers&)> answer;
  const char* call;
};

TEST(GameServerOfAFleet, AMachineWhoseSessionIsElsewhereIsSentThere) {
  const SentCase cases[] = {
      {"quick play, a seat on another server", SessionAsk::QuickPlay,
       [](FleetAnswers& a) {
         a.quickPlay = {DirectorySeat::Kind::Waiting, "K7QMX-9RTBH", "there",
                        "https://eu.korva.example.org", 25801};
       },
       "quick play from joiner"},
      {"quick play, a new session on the least-loaded server", SessionAsk::QuickPlay,
       [](FleetAnswers& a) {
         a.quickPlay = {DirectorySeat::Kind::NewSession, "K7QMX-9RTBH", "there",
                        "https://eu.korva.example.org", 25801};
       },
       "quick play from joiner"},
      {"a code another server holds", SessionAsk::ByCode,
       [](FleetAnswers& a) {
         a.find = {DirectoryFind::Kind::Elsewhere, DirectorySessionKind::Private,
                   "https://eu.korva.example.org", 25801};
       },
       "find K7QMX-9RTBH"},
  };
  for (const SentCase& c : cases) {
    SCOPED_TRACE(c.what);
    FleetRig fleet(31);
    c.answer(fleet.answers);
    RigMachine& machine = fleet.server.add(c.ask, 1);
    if (c.ask == SessionAsk::ByCode) machine.code = kElsewhereCode;
    fleet.server.run(20s);
    ASSERT_TRUE(machine.sentElsewhere.has_value()) << notesOf(machine);
    EXPECT_EQ(machine.sentElsewhere->linkBase, "https://eu.korva.example.org");
    EXPECT_EQ(machine.sentElsewhere->port, 25801);
    EXPECT_EQ(machine.sentElsewhere->code, kElsewhereCode);
    EXPECT_TRUE(machine.sessionLinks.empty());
    EXPECT_TRUE(fleet.anyCall(c.call));
    EXPECT_EQ(fleet.server.logged("to https://eu.korva.example.org/#K7QMX-9RTBH").size(), 1u)
        << fleet.server.logText();
    EXPECT_EQ(fleet.server.logged("opened as").size(), 0u) << fleet.server.logText();
  }
}

TEST(GameServerOfAFleet, ASessionKeptForThisServerOpensWithItsCodeAtItsFirstMachine) {
  FleetRig fleet(32);
  fleet.answers.find = {DirectoryFind::Kind::KeptHere, DirectorySessionKind::Public, "", 0};
  RigMachine& first = fleet.server.add(SessionAsk::ByCode, 1);
  first.code = kElsewhereCode;
  // The next comes by the same code once the session is open here: its seat is taken in the
  // directory, which the test has say it is held for others.
  RigMachine& second = fleet.server.add(SessionAsk::ByCode, 2);
  second.code = kElsewhereCode;
  second.joinAfter = 1s;
  second.endpoint->setAddress("other:40001");
  fleet.server.run(20s);
  ASSERT_EQ(first.sessionLinks.size(), 1u) << notesOf(first);
  EXPECT_EQ(first.sessionLinks.front(), "https://korva.example.org/#K7QMX-9RTBH");
  EXPECT_EQ(fleet.server.logged("session K7QMX-9RTBH: opened as a quick-play session").size(), 1u)
      << fleet.server.logText();
  EXPECT_TRUE(fleet.anyCall("arrive K7QMX-9RTBH from joiner1 after 0")) << fleet.calls();
  // The second machine's seat: asked of the directory with the one machine in before it.
  EXPECT_TRUE(fleet.anyCall("arrive K7QMX-9RTBH from other after 1"));
  EXPECT_EQ(second.sessionLinks.size(), 1u) << notesOf(second);
}

TEST(GameServerOfAFleet, AFreePlaceHeldForAMachineOnItsWayIsNotGivenToAnother) {
  FleetRig fleet(33);
  fleet.answers.quickPlay = {DirectorySeat::Kind::NewSession, "", "here",
                             "https://korva.example.org", 25800};
  RigMachine& first = fleet.server.add(SessionAsk::QuickPlay, 1);
  RigMachine& late = fleet.server.add(SessionAsk::ByCode, 2);
  late.joinAfter = 1s;
  late.endpoint->setAddress("other:40001");
  fleet.server.watch = [&](GameServer&) {
    if (!first.sessionLinks.empty()) late.code = *parseJoinCode(codeOf(first.sessionLinks[0]));
    std::lock_guard hold(fleet.answers.lock);
    fleet.answers.arrival = DirectoryArrival::Full;
  };
  fleet.server.run(20s);
  ASSERT_EQ(first.sessionLinks.size(), 1u) << notesOf(first);
  EXPECT_EQ(late.status, 1);
  EXPECT_TRUE(late.noted("the session already has four machines")) << notesOf(late);
}

TEST(GameServerOfAFleet, ANewSessionGoesElsewhereOnlyWhenThisServerIsFull) {
  for (const bool full : {false, true}) {
    SCOPED_TRACE(full ? "full" : "with room");
    FleetRig fleet(34);
    fleet.server.setup.limits.mostSessions = full ? 0 : 1;
    fleet.placement.emplace(fleet.keeper,
                            FleetServer{"here", "https://korva.example.org", 25800, "", "1.0.0"},
                            [full] { return serverWithRoom(full ? 0 : 1); });
    fleet.answers.newSession = {DirectorySeat::Kind::NewSession, "K7QMX-9RTBH", "there",
                                "https://eu.korva.example.org", 25801};
    RigMachine& maker = fleet.server.add(SessionAsk::NewSession, 1);
    fleet.server.run(20s);
    EXPECT_EQ(maker.sentElsewhere.has_value(), full) << notesOf(maker);
    EXPECT_EQ(maker.sessionLinks.size(), full ? 0u : 1u) << notesOf(maker);
    EXPECT_EQ(fleet.anyCall("new session elsewhere"), full);
  }
}

TEST(GameServerOfAFleet, WithTheDirectoryAwayTheServersOwnSessionsAnswer) {
  FleetRig fleet(35);
  {
    std::lock_guard hold(fleet.answers.lock);
    fleet.answers.away = true;
  }
  // The keeper finds the store away at its first call.
  EXPECT_FALSE(fleet.keeper.call([](Directory& d) { d.listing("1.0.0"); }));
  RigMachine& quick = fleet.server.add(SessionAsk::QuickPlay, 1);
  RigMachine& byCode = fleet.server.add(SessionAsk::ByCode, 2);
  byCode.code = kElsewhereCode;
  fleet.server.run(20s);
  EXPECT_EQ(quick.sessionLinks.size(), 1u) << notesOf(quick);
  EXPECT_TRUE(byCode.noted("the session code is wrong")) << notesOf(byCode);
  EXPECT_FALSE(fleet.anyCall("quick play"));
}

}  // namespace
}  // namespace korva
