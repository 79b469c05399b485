// Whole network sessions of several machines in one test, over the stand-in network on virtual
// time: bad links, machines that go, a machine whose game parts from the others', machines
// turned away, and a peer that breaks the protocol.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "net/network_title.h"
#include "net/wire.h"
#include "platform/display.h"
#include "platform/headless/immediate_presentation.h"
#include "platform/headless/recording_tones.h"
#include "platform/headless/virtual_clock.h"
#include "platform/keyboard.h"
#include "replay/recording_file.h"
#include "replay/session_runs.h"
#include "support/headless_game.h"
#include "support/network_rig.h"
#include "support/replay_check.h"
#include "support/scratch_folder.h"
#include "support/screen_text.h"

namespace korva {
namespace {

using namespace std::chrono_literals;

// Links as bad as the game promises to play over: a tenth of the fast channel's messages lost,
// some twice, and every message late by up to 150 ms, so that they overtake each other.
const LinkConditions kBadLinks{0.10, 0.05, 0ms, 150ms};
const LinkConditions kSteadyLinks{0, 0, 20ms, 20ms};

void expectSameRounds(const std::vector<const RigMachine*>& machines, std::size_t rounds) {
  for (const RigMachine* machine : machines) {
    EXPECT_EQ(machine->failure, "");
    EXPECT_EQ(machine->lines.size(), rounds);
    EXPECT_EQ(machine->lines, machines.front()->lines);
  }
}

long rollbacksOf(const RigMachine& machine) {
  // "... N rollbacks (deepest D, ..." in each round's line about play on the machine.
  long total = 0;
  for (const std::string& line : machine.stats) {
    const auto at = line.find(" rollbacks");
    if (at == std::string::npos) continue;
    const auto from = line.rfind(' ', at - 1) + 1;
    total += std::stol(line.substr(from, at - from));
  }
  return total;
}

TEST(NetworkPlay, FourMachinesOverBadLinksAgreeOnEveryRound) {
  NetworkRig rig(7, kBadLinks, 200);
  rig.addHost().randomKeys = 1;
  for (int i = 0; i < 3; ++i) {
    RigMachine& joiner = rig.addJoiner();
    joiner.randomKeys = 10 + static_cast<std::uint64_t>(i);
    // Machines' clocks never agree on the time of day.
    joiner.clockOffset = std::chrono::seconds{i * 7 - 5};
  }
  ASSERT_TRUE(rig.run(4h));
  std::vector<const RigMachine*> all;
  for (const auto& machine : rig.machines) {
    all.push_back(machine.get());
    EXPECT_EQ(machine->status, 0) << notesOf(*machine);
    // Late keys were taken back and played again: the rollback was put to work.
    EXPECT_GT(rollbacksOf(*machine), 0);
    EXPECT_TRUE(machine->noted("the session's 200 rounds are played"));
  }
  // Each line ends with the state's checksum after the round.
  expectSameRounds(all, 200);
}

TEST(NetworkPlay, AMachineAloneWithTheHostPlaysAsOneMachineWould) {
  // With no keys typed, the session is the computer pilot's on the host's seed: the same rounds
  // on every machine, and rounds of several hundred steps, not cut short.
  NetworkRig rig(3, kBadLinks, 3);
  rig.addHost();
  rig.addJoiner();
  ASSERT_TRUE(rig.run(1h));
  expectSameRounds({rig.machines[0].get(), rig.machines[1].get()}, 3);
  for (const auto& machine : rig.machines) EXPECT_EQ(rollbacksOf(*machine), 0);
}

TEST(NetworkPlay, EveryMachineIsToldOfEachRoundItPlaysAndOfEachWaitBetween) {
  // A page keeps every key for the game while it is told a round is played, and lets Tab move
  // between its controls at the title and the reports: each role of machine must be told.
  NetworkRig rig(5, kSteadyLinks, 3);
  struct Case {
    const char* role;
    RigMachine& machine;
  };
  const std::vector<Case> cases{
      {"the host", rig.addHost()}, {"a joiner", rig.addJoiner()}, {"a watcher", rig.addWatcher()}};
  ASSERT_TRUE(rig.run(1h));
  const std::vector<bool> threeRounds{true, false, true, false, true, false};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.role);
    EXPECT_EQ(c.machine.status, 0) << notesOf(c.machine);
    EXPECT_EQ(c.machine.lines.size(), 3u) << notesOf(c.machine);
    EXPECT_EQ(c.machine.playingMarks, threeRounds);
  }
}

TEST(NetworkPlay, EscapeOnAnyMachineEndsTheSessionForAllAndEachRecordsIt) {
  const std::filesystem::path folder = std::filesystem::path{testing::TempDir()} / "escape";
  std::filesystem::create_directories(folder);
  NetworkRig rig(23, kSteadyLinks, 0);
  rig.world.at(Instant{} + 1s, [&rig] { rig.network.setConditions(kBadLinks); });
  rig.addHost().recordFile = folder / "host.korva";
  RigMachine& second = rig.addJoiner();
  second.recordFile = folder / "second.korva";
  RigMachine& third = rig.addJoiner();
  third.recordFile = folder / "third.korva";
  // Machine 3's player presses Escape about three seconds into the first round.
  third.presses = {{300, std::string{keys::kEscape}}};
  ASSERT_TRUE(rig.run(1h));
  for (const auto& machine : rig.machines) {
    EXPECT_EQ(machine->status, 0);
    EXPECT_TRUE(machine->noted("machine 3 ended the session")) << notesOf(*machine);
    // The round Escape ended prints no line, and there was no round before it.
    EXPECT_TRUE(machine->lines.empty());
    std::ifstream in(machine->recordFile);
    const std::string recording{std::istreambuf_iterator<char>(in), {}};
    EXPECT_NE(recording.find(" esc\n"), std::string::npos) << recording;
  }
}

TEST(NetworkPlay, AMachineWhoseRecordingCannotBeWrittenSaysSoAndPlaysOn) {
  const ScratchFolder scratch("unwritable");
  NetworkRig rig(11, kSteadyLinks, 2);
  rig.addHost().recordFile = scratch / "no such folder" / "host.korva";
  rig.addJoiner().recordFile = scratch / "joiner.korva";
  ASSERT_TRUE(rig.run(1h));
  expectSameRounds({rig.machines[0].get(), rig.machines[1].get()}, 2);
  const RigMachine& host = *rig.machines[0];
  EXPECT_EQ(host.status, 0);
  EXPECT_TRUE(host.noted("cannot write the recording")) << notesOf(host);
  EXPECT_TRUE(host.noted("the session's 2 rounds are played")) << notesOf(host);
  EXPECT_FALSE(rig.machines[1]->noted("cannot write")) << notesOf(*rig.machines[1]);
  EXPECT_TRUE(std::filesystem::exists(scratch / "joiner.korva"));
}

TEST(NetworkPlay, ARoundTheHostBreaksOffAnywhereLeavesAJoinersRecordingThatReplays) {
  const ScratchFolder scratch("broken off");
  // The host goes at moments a stride apart that is shorter than the bonus count, so some
  // land in the middle of a round and some while the winner's bonus counts up.
  bool inSteps = false;
  bool inSettlement = false;
  for (int tenths = 30; tenths <= 90; tenths += 3) {
    SCOPED_TRACE(testing::Message() << "the host goes after " << tenths << " tenths");
    NetworkRig rig(13, kSteadyLinks, 0);
    RigMachine& host = rig.addHost();
    host.randomKeys = 1;
    RigMachine& joiner = rig.addJoiner();
    joiner.randomKeys = 2;
    joiner.recordFile = scratch / ("joiner" + std::to_string(tenths) + ".korva");
    rig.world.at(Instant{} + std::chrono::milliseconds{tenths * 100}, [&host] {
      host.endpoint->disconnect(Connection{0, 0});
    });
    EXPECT_FALSE(rig.run(1min));
    ASSERT_EQ(joiner.status, 1) << notesOf(joiner);
    std::string last;
    std::vector<std::string> replayed;
    EXPECT_EQ(replayStatus(joiner.recordFile, last, &replayed), 0) << last;
    // The joiner told the round it was in as its replay does: stopped where the host went.
    EXPECT_EQ(joiner.lines, replayed);
    if (last.starts_with("stop ")) {
      ASSERT_FALSE(joiner.lines.empty());
      EXPECT_NE(joiner.lines.back().find(" stopped scores "), std::string::npos);
    }
    inSettlement = inSettlement || last.starts_with("stop settling ");
    inSteps = inSteps || (last.starts_with("stop ") && !last.starts_with("stop settling ") &&
                          !last.starts_with("stop arena "));
  }
  EXPECT_TRUE(inSteps) << "no recording ended in a round's steps";
  EXPECT_TRUE(inSettlement) << "no recording ended in a bonus count";
}

struct Departure {
  std::string name;
  bool silent;  // goes silent without a word; otherwise its connection closes
  std::string hostNotes;
};

TEST(NetworkPlay, AMachineThatGoesMidSessionLeavesItsRidersToThePilot) {
  const std::vector<Departure> cases = {
      {"silent", true, "machine 3 was silent for 10 seconds"},
      {"leaves", false, "machine 3 left the session"},
  };
  for (const auto& [name, silent, hostNotes] : cases) {
    SCOPED_TRACE(name);
    // The machines join over steady links, so they are numbered in the order they were added;
    // then the links turn bad.
    NetworkRig rig(11, kSteadyLinks, 8);
    rig.world.at(Instant{} + 1s, [&rig] { rig.network.setConditions(kBadLinks); });
    rig.addHost().randomKeys = 1;
    rig.addJoiner().randomKeys = 2;
    RigMachine& leaving = rig.addJoiner();
    leaving.randomKeys = 3;
    rig.addJoiner().randomKeys = 4;
    rig.world.at(Instant{} + 6s, [&rig, &leaving, silent = silent] {
      if (silent) {
        rig.network.silence(*leaving.endpoint);
      } else {
        leaving.endpoint->disconnect(Connection{0, 0});
      }
    });
    ASSERT_TRUE(rig.run(1h));
    const RigMachine& host = *rig.machines[0];
    EXPECT_TRUE(host.noted(hostNotes + "; its riders return to the computer pilot"))
        << notesOf(host);
    for (const std::size_t stays : {0u, 1u, 3u}) EXPECT_EQ(rig.machines[stays]->status, 0);
    expectSameRounds({rig.machines[0].get(), rig.machines[1].get(), rig.machines[3].get()}, 8);
    EXPECT_TRUE(rig.machines[1]->noted("machine 3 left the session; its riders return"))
        << notesOf(*rig.machines[1]);
    // The machine that went finds itself without the host.
    EXPECT_EQ(leaving.status, 1);
    EXPECT_LT(leaving.lines.size(), 8u);
  }
}

TEST(NetworkPlay, WhenTheHostGoesEveryOtherMachineEndsWithAClearMessage) {
  const std::vector<Departure> cases = {
      {"silent", true, "lost the host: nothing heard from it for 10 seconds"},
      {"leaves", false, "the host left the session"},
  };
  for (const auto& [name, silent, joinerNotes] : cases) {
    SCOPED_TRACE(name);
    NetworkRig rig(5, kSteadyLinks, 0);
    RigMachine& host = rig.addHost();
    host.randomKeys = 1;
    rig.addJoiner().randomKeys = 2;
    rig.addJoiner().randomKeys = 3;
    rig.world.at(Instant{} + 5s, [&rig, &host, silent = silent] {
      if (silent) {
        rig.network.silence(*host.endpoint);
      } else {
        host.endpoint->disconnect(Connection{0, 0});
        host.endpoint->disconnect(Connection{0, 1});
      }
    });
    // The host, alone and unheard, plays on; the test stops it.
    EXPECT_FALSE(rig.run(1min));
    for (const std::size_t joiner : {1u, 2u}) {
      EXPECT_EQ(rig.machines[joiner]->status, 1);
      EXPECT_TRUE(rig.machines[joiner]->noted(joinerNotes)) << joiner;
    }
  }
}

TEST(NetworkPlay, AHostWhoseMessagesAreHeldUpWhileItsDatagramsArriveIsNotDropped) {
  // Longer than the silence allowed, in the handshake and in the middle of a round.
  const std::vector<std::pair<const char*, Duration>> cases = {
      {"handshake", 100ms},
      {"round", 5s},
  };
  for (const auto& [name, from] : cases) {
    SCOPED_TRACE(name);
    NetworkRig rig(2, kSteadyLinks, 2);
    RigMachine& host = rig.addHost();
    host.randomKeys = 1;
    rig.addJoiner().randomKeys = 2;
    rig.world.at(Instant{} + from, [&rig, &host] { rig.network.stall(*host.endpoint, 3s); });
    EXPECT_TRUE(rig.run(2min));
    expectSameRounds({rig.machines[0].get(), rig.machines[1].get()}, 2);
    EXPECT_FALSE(rig.machines[1]->noted("lost the host")) << notesOf(*rig.machines[1]);
  }
}

// The text of a row of the screen, as far as its cells show characters.
std::string rowText(const Framebuffer& frame, int row) {
  const screen_text::Picture picture(frame);
  std::string text;
  for (int column = 1; column <= picture.width / kTextCellWidth; ++column) {
    const auto code = screen_text::readCell(picture, row, column).code();
    // A blank cell reads as code 0, which shows as a space does.
    text += !code ? '?' : *code == 0 ? ' ' : static_cast<char>(*code);
  }
  return text;
}

bool shown(const RigMachine& machine, const std::string& note) {
  return std::any_of(machine.linkNotes.begin(), machine.linkNotes.end(),
                     [&note](const std::string& notes) { return notes.find(note) != notes.npos; });
}

std::string shownOf(const RigMachine& machine) {
  std::string all;
  for (const std::string& notes : machine.linkNotes) all += "\n  [" + notes + "]";
  return all;
}

TEST(NetworkPlay, AMachineHeardFromAgainAfterAQuietSpellWasWaitedForMeanwhile) {
  // The host goes quiet for 1.2 s, on the title and in a round: the joiner marks it on the
  // title's status line from 0.5 s after the host's last datagram until the next one, and in a
  // round waits for it, saying so beside the picture but never in it; and it notes both
  // moments.
  struct Case {
    const char* name;
    Instant quiet;
    bool onTitle;
  };
  const Case cases[] = {{"title", Instant{} + 1s, true}, {"round", Instant{} + 8s, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NetworkRig rig(3, kSteadyLinks, 1);
    RigMachine& host = rig.addHost();
    RigMachine& joiner = rig.addJoiner();
    if (c.onTitle) {
      // The title waits for a third machine, which comes after the quiet spell.
      rig.machinesToStart = 3;
      rig.addJoiner().joinAfter = 4s;
    }
    std::vector<std::string> statusLines;
    rig.world.at(c.quiet, [&rig, &host] { rig.network.mute(*host.endpoint, 1200ms); });
    for (const Duration at : {1000ms, 1100ms, 2500ms}) {
      rig.world.at(c.quiet + at, [&joiner, &statusLines] {
        ASSERT_NE(joiner.display, nullptr);
        statusLines.push_back(rowText(joiner.display->frame, kStatusRow));
      });
    }
    ASSERT_TRUE(rig.run(10min));
    for (const auto& machine : rig.machines) {
      EXPECT_EQ(machine->status, 0) << notesOf(*machine);
      EXPECT_FALSE(machine->noted("silent")) << notesOf(*machine);
      EXPECT_FALSE(machine->noted("lost the host")) << notesOf(*machine);
    }
    expectSameRounds({&host, rig.machines[1].get()}, 1);
    // Beside the picture only after the title, whose status line marks the quiet link.
    EXPECT_EQ(shown(joiner, "WAITING FOR MACHINE 1"), !c.onTitle) << shownOf(joiner);
    EXPECT_TRUE(joiner.linkNotes.empty() || joiner.linkNotes.back().empty()) << shownOf(joiner);
    EXPECT_TRUE(joiner.noted("links: POOR LINK 1")) << notesOf(joiner);
    EXPECT_TRUE(joiner.noted("every link is good")) << notesOf(joiner);
    if (!c.onTitle) {
      EXPECT_TRUE(joiner.noted("waiting for machine 1: nothing heard from it for 0.5 seconds"))
          << notesOf(joiner);
      EXPECT_TRUE(joiner.noted("no longer waiting for machine 1")) << notesOf(joiner);
    }
    EXPECT_FALSE(shown(host, "WAITING FOR MACHINE 2")) << "the host heard the joiner all along";
    ASSERT_EQ(statusLines.size(), 3u);
    // In a round the framebuffer is the game's alone: the notices are shown beside it.
    EXPECT_EQ(statusLines[0].find("POOR LINK 1") != std::string::npos, c.onTitle) << statusLines[0];
    EXPECT_EQ(statusLines[1].find("POOR LINK 1") != std::string::npos, c.onTitle);
    EXPECT_EQ(statusLines[2].find("POOR LINK"), std::string::npos) << statusLines[2];
  }
}

// A link that carries nothing for a while (a Wi-Fi handover, a router restarting) is a pause:
// every machine waits for the one cut off, saying so beside its picture, and once the link
// carries again every machine plays on with the same rounds. Only a silence of 10 s ends it: the
// machine's riders go to the pilot and the others play on, saying who left.
TEST(NetworkPlay, AnOutageIsAPauseAndOnlyALongOneADrop) {
  struct Case {
    const char* name;
    int machines;
    Duration outage;
  };
  const Case cases[] = {
      {"5 s, two machines", 2, 5s},
      {"5 s, four machines", 4, 5s},
      {"15 s, four machines", 4, 15s},
  };
  // Nobody types: the computer pilot's rounds are long, so the outage falls well inside the
  // first.
  constexpr std::size_t kRounds = 2;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const bool dropped = c.outage > kSilenceLimit;
    NetworkRig rig(13, kSteadyLinks, kRounds);
    rig.addHost();
    for (int m = 2; m <= c.machines; ++m) rig.addJoiner();
    const int cutOff = c.machines;
    RigMachine& cut = *rig.machines.back();
    rig.world.at(Instant{} + 8s, [&rig, &cut, &c] { rig.network.cut(*cut.endpoint, c.outage); });
    ASSERT_TRUE(rig.run(1h));
    const std::string waiting = "WAITING FOR MACHINE " + std::to_string(cutOff);
    std::vector<const RigMachine*> staying;
    for (const auto& machine : rig.machines) {
      if (machine.get() == &cut) continue;
      staying.push_back(machine.get());
      EXPECT_EQ(machine->status, 0) << notesOf(*machine);
      EXPECT_TRUE(shown(*machine, waiting)) << shownOf(*machine);
      EXPECT_EQ(shown(*machine,
                      "MACHINE " + std::to_string(cutOff) + " LEFT: THE COMPUTER TAKES ITS RIDERS"),
                dropped)
          << shownOf(*machine);
    }
    const RigMachine& host = *rig.machines.front();
    EXPECT_TRUE(host.noted("waiting for machine " + std::to_string(cutOff) +
                           ": nothing heard from it for 0.5 seconds"))
        << notesOf(host);
    EXPECT_EQ(host.noted("machine " + std::to_string(cutOff) +
                         " was silent for 10 seconds; its riders return to the computer pilot"),
              dropped)
        << notesOf(host);
    // The machine cut off waits for the host, and goes on with the others or finds it gone.
    EXPECT_TRUE(shown(cut, "WAITING FOR MACHINE 1")) << shownOf(cut);
    if (dropped) {
      EXPECT_EQ(cut.status, 1);
      EXPECT_TRUE(cut.noted("lost the host: nothing heard from it for 10 seconds")) << notesOf(cut);
      expectSameRounds(staying, kRounds);
    } else {
      EXPECT_EQ(cut.status, 0) << notesOf(cut);
      staying.push_back(&cut);
      expectSameRounds(staying, kRounds);
    }
  }
}

TEST(NetworkPlay, AMachineWhoseGamePartsFromTheOthersEndsTheSessionEverywhere) {
  // No keys, so no rollback could ever take the tampered picture back.
  NetworkRig rig(9, kSteadyLinks, 0);
  rig.addHost();
  rig.addJoiner();
  RigMachine& tampered = rig.addJoiner();
  rig.world.at(Instant{} + 3s, [&tampered] {
    Framebuffer& frame = tampered.display->frame;
    frame.setPixel(1, 1, frame.getPixel(1, 1) ^ 1);
  });
  ASSERT_TRUE(rig.run(1h));
  for (const auto& machine : rig.machines) {
    EXPECT_EQ(machine->status, 1);
    // Named where it happened: a step of round 1 (the first round lasts longer than 3 s).
    EXPECT_TRUE(machine->noted("the machines' games parted after step ")) << notesOf(*machine);
    EXPECT_TRUE(machine->noted(" of round 1: machine 3 no longer agrees with the host"));
  }
}

struct Refused {
  std::string name;
  std::function<void(RigMachine&)> make;
  std::string joinerNote;
  std::string hostNote;
};

TEST(NetworkPlay, MachinesThatMayNotJoinAreTurnedAwayAndTheOthersPlay) {
  const std::vector<Refused> cases = {
      {"wrong code", [](RigMachine& m) { m.code = 0x1111'2222'3333u; }, "the session code is wrong",
       "the session code is wrong"},
      {"other game version", [](RigMachine& m) { m.gameVersion = "0.9.0"; },
       "it speaks network protocol version " + std::to_string(kProtocolVersion) +
           " and runs game version 1.0.0; this machine speaks network protocol version " +
           std::to_string(kProtocolVersion) + " and runs game version 0.9.0",
       "it speaks network protocol version " + std::to_string(kProtocolVersion) +
           " and runs game version 0.9.0; this machine speaks network protocol version " +
           std::to_string(kProtocolVersion) + " and runs game version 1.0.0"},
      {"a fifth machine", [](RigMachine& m) { m.joinAfter = 1ms; },
       "the session already has four machines", "the session already has four machines"},
  };
  for (const auto& [name, make, joinerNote, hostNote] : cases) {
    SCOPED_TRACE(name);
    NetworkRig rig(13, kSteadyLinks, 1);
    // A person at the host ends the title a while after every machine has knocked.
    RigMachine& host = rig.addHost();
    host.attended = true;
    host.presses = {{50, " "}};
    rig.machinesToStart = kMostMachines + 1;
    const int others = name == "a fifth machine" ? 3 : 1;
    for (int i = 0; i < others; ++i) rig.addJoiner();
    RigMachine& refused = rig.addJoiner();
    make(refused);
    // As a page shows it: the reason drawn on the title, and nothing of the session under it.
    refused.ending = NetworkPlay::Ending::Drawn;
    ASSERT_TRUE(rig.run(1h));
    EXPECT_EQ(refused.status, 1);
    EXPECT_TRUE(refused.noted("the host turned this machine away: " + joinerNote))
        << notesOf(refused);
    ASSERT_TRUE(refused.lastPicture);
    std::string reason = "THE HOST TURNED THIS MACHINE AWAY: ";
    for (const char c : joinerNote)
      reason += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_NE(rowText(*refused.lastPicture, 29).find(reason.substr(0, 70)), std::string::npos)
        << rowText(*refused.lastPicture, 29);
    EXPECT_EQ(rowText(*refused.lastPicture, kStatusRow), std::string(80, ' '))
        << "the title's status line under the reason";
    EXPECT_TRUE(rig.machines[0]->noted(": " + hostNote)) << notesOf(*rig.machines[0]);
    std::vector<const RigMachine*> playing;
    for (int i = 0; i <= others; ++i) {
      playing.push_back(rig.machines[static_cast<std::size_t>(i)].get());
      EXPECT_EQ(playing.back()->status, 0);
    }
    expectSameRounds(playing, 1);
  }
}

// A peer on the network that is no game: it greets as it is told (not at all when empty), then
// sends what it is told.
struct RawPeer {
  std::string address = "peer:40000";
  Duration joinAfter{};
  std::vector<std::uint8_t> greeting;
  std::vector<std::uint8_t> afterWelcome;  // sent on the sure channel; empty: nothing
  std::vector<Message> heard;
  bool disconnected = false;
  Instant connectedAt{};
  Instant disconnectedAt{};
  SimulatedEndpoint* endpoint = nullptr;
};

void addRawPeer(NetworkRig& rig, RawPeer& peer) {
  const VirtualWorld::Machine id = rig.world.add([&rig, &peer] {
    SimulatedEndpoint& endpoint = *peer.endpoint;
    rig.world.sleepUntil(rig.world.now() + peer.joinAfter);
    rig.network.join(endpoint, *rig.machines.front()->endpoint);
    const Instant until = rig.world.now() + 10s;
    while (!peer.disconnected && rig.world.now() < until) {
      NetworkEvent event;
      while (endpoint.poll(event)) {
        if (event.kind == NetworkEvent::Kind::Connected) {
          peer.connectedAt = rig.world.now();
          if (!peer.greeting.empty()) {
            endpoint.send(event.connection, NetworkChannel::Control, peer.greeting);
          }
        } else if (event.kind == NetworkEvent::Kind::Disconnected) {
          peer.disconnected = true;
          peer.disconnectedAt = rig.world.now();
        } else if (const auto message = decodeMessage(event.message())) {
          peer.heard.push_back(*message);
          if (std::holds_alternative<Welcome>(*message) && !peer.afterWelcome.empty()) {
            endpoint.send(event.connection, NetworkChannel::Control, peer.afterWelcome);
          }
        }
      }
      endpoint.waitForTraffic(50ms);
    }
  });
  peer.endpoint = &rig.network.endpoint(id, peer.address);
}

std::vector<std::uint8_t> bytesOf(const Message& message) {
  const EncodedMessage encoded = encodeMessage(message);
  return {encoded.view().begin(), encoded.view().end()};
}

std::vector<std::uint8_t> goodHello(const NetworkRig& rig) {
  Hello hello;
  hello.code = rig.code;
  hello.gameVersion = BoundedText<kLongestGameVersion>::of("1.0.0");
  return bytesOf(hello);
}

// A machine of another protocol, as it greets or refuses, and the versions the other side names.
struct OtherVersions {
  std::string name;
  std::vector<std::uint8_t> bytes;
  std::string named;  // "it speaks ...", the other machine's half of the line
};

const std::string kThisMachine = "; this machine speaks network protocol version " +
                                 std::to_string(kProtocolVersion) + " and runs game version 1.0.0";

TEST(NetworkPlay, AHostTurnsAwayAPeerOfAnotherProtocolAndBothNameBothVersions) {
  const auto hello = [](std::uint16_t version, const char* gameVersion) {
    Hello greeting;
    greeting.version = version;
    greeting.gameVersion = BoundedText<kLongestGameVersion>::of(gameVersion);
    return bytesOf(greeting);
  };
  const std::vector<OtherVersions> cases = {
      {"the protocol before", hello(kProtocolVersion - 1, "0.9.0"),
       "it speaks network protocol version " + std::to_string(kProtocolVersion - 1) +
           " and runs game version 0.9.0"},
      {"a later protocol", hello(9, "3.1.4"),
       "it speaks network protocol version 9 and runs game version 3.1.4"},
      {"a protocol whose hello says no more than its version",
       {1, 'K', 'R', 'V', 'A', 8, 0, 0xAB},
       "it speaks network protocol version 8 and does not say its game version"},
  };
  for (const auto& [name, bytes, named] : cases) {
    SCOPED_TRACE(name);
    NetworkRig rig(17, kSteadyLinks, 1);
    rig.addHost();
    rig.addJoiner();
    RawPeer peer;
    peer.greeting = bytes;
    addRawPeer(rig, peer);
    rig.machinesToStart = 2;
    ASSERT_TRUE(rig.run(1h));
    ASSERT_EQ(peer.heard.size(), 1u);
    ASSERT_TRUE(std::holds_alternative<Refusal>(peer.heard[0]));
    const Refusal& refusal = std::get<Refusal>(peer.heard[0]);
    EXPECT_EQ(refusal.reason, RefusalReason::WrongProtocol);
    EXPECT_EQ(refusal.hostVersion, kProtocolVersion);
    EXPECT_EQ(refusal.hostGameVersion.view(), "1.0.0");
    EXPECT_TRUE(peer.disconnected);
    EXPECT_TRUE(
        rig.machines[0]->noted("turned away a machine at peer:40000: " + named + kThisMachine))
        << notesOf(*rig.machines[0]);
    expectSameRounds({rig.machines[0].get(), rig.machines[1].get()}, 1);
  }
}

// A host that is no game of this protocol: it answers every greeting with `refusal`.
void addRawHost(NetworkRig& rig, std::vector<std::uint8_t> refusal) {
  auto machine = std::make_unique<RigMachine>();
  machine->hosting = true;
  RigMachine& host = *machine;
  rig.machines.push_back(std::move(machine));
  host.worldMachine = rig.world.add([&rig, &host, refusal = std::move(refusal)] {
    const Instant until = rig.world.now() + 10s;
    while (rig.world.now() < until) {
      NetworkEvent event;
      while (host.endpoint->poll(event)) {
        if (event.kind == NetworkEvent::Kind::Received) {
          host.endpoint->send(event.connection, NetworkChannel::Control, refusal);
          return;
        }
      }
      host.endpoint->waitForTraffic(50ms);
    }
  });
  host.endpoint = &rig.network.endpoint(host.worldMachine, "host:25800");
}

TEST(NetworkPlay, AJoinerTurnedAwayByAHostOfAnotherProtocolNamesBothVersions) {
  const std::vector<OtherVersions> cases = {
      {"the protocol before, whose refusal named no game version",
       {3, 1, 1, 0},
       "it speaks network protocol version 1 and does not say its game version"},
      {"a later protocol",
       {3, 1, 9, 0, 5, '3', '.', '1', '.', '4'},
       "it speaks network protocol version 9 and runs game version 3.1.4"},
      {"a later protocol with a reason this one does not know",
       {3, 40, 12, 0, 3, '5', '.', '0', 0xEE},
       "it speaks network protocol version 12 and runs game version 5.0"},
  };
  for (const auto& [name, bytes, named] : cases) {
    SCOPED_TRACE(name);
    NetworkRig rig(23, kSteadyLinks, 1);
    addRawHost(rig, bytes);
    RigMachine& joiner = rig.addJoiner();
    rig.run(1min);
    EXPECT_EQ(joiner.status, 1);
    EXPECT_TRUE(joiner.noted("the host turned this machine away: " + named + kThisMachine))
        << notesOf(joiner);
  }
}

TEST(NetworkPlay, TheLobbyEndsSilentConnectionsAndTellsEachAddressOnceASecond) {
  NetworkRig rig(29, kSteadyLinks, 1);
  rig.addHost();
  rig.addJoiner();
  rig.machinesToStart = 2;
  Hello wrongCode;
  wrongCode.code = rig.code ^ 1;
  wrongCode.gameVersion = BoundedText<kLongestGameVersion>::of("1.0.0");
  // Six machines of one address with a wrong code in the first second and one more two seconds
  // later, one of another address, and one that never greets.
  std::vector<RawPeer> peers(9);
  for (std::size_t i = 0; i < peers.size(); ++i) {
    peers[i].address = "peer:" + std::to_string(40000 + i);
    peers[i].greeting = bytesOf(wrongCode);
    peers[i].joinAfter = std::chrono::milliseconds{100 * i};
  }
  peers[6].joinAfter = 3500ms;
  peers[7].address = "elsewhere:40000";
  peers[8].address = "quiet:40000";
  peers[8].greeting.clear();
  for (RawPeer& peer : peers) addRawPeer(rig, peer);
  ASSERT_TRUE(rig.run(1h));
  for (RawPeer& peer : peers) EXPECT_TRUE(peer.disconnected) << peer.address;
  const RawPeer& silent = peers[8];
  EXPECT_GE(silent.disconnectedAt - silent.connectedAt, 1s);
  EXPECT_LT(silent.disconnectedAt - silent.connectedAt, 1200ms);
  std::vector<std::string> turnedAway;
  for (const std::string& note : rig.machines[0]->notes) {
    if (note.starts_with("turned away")) turnedAway.push_back(note);
  }
  const std::vector<std::string> expected = {
      "turned away a machine at peer:40000: the session code is wrong",
      "turned away a machine at elsewhere:40000: the session code is wrong",
      "turned away 5 more machines at peer in the last second",
      "turned away a machine at quiet:40000: it did not greet in time",
      "turned away a machine at peer:40006: the session code is wrong",
  };
  EXPECT_EQ(turnedAway, expected) << notesOf(*rig.machines[0]);
  expectSameRounds({rig.machines[0].get(), rig.machines[1].get()}, 1);
}

TEST(NetworkPlay, AJoinerWhoseSureChannelIsHeldUpStillGreetsWithinTheLobbysSecond) {
  // As behind a greeting lost and tried again late: the host gives a connection a second to
  // greet, and the sure channel brings this joiner's greeting only after 1.5 s.
  NetworkRig rig(37, kSteadyLinks, 1);
  rig.addHost();
  RigMachine& joiner = rig.addJoiner();
  rig.world.at(Instant{}, [&rig, &joiner] { rig.network.holdSure(*joiner.endpoint, 1500ms); });
  EXPECT_TRUE(rig.run(10min));
  EXPECT_FALSE(rig.machines[0]->noted("did not greet in time")) << notesOf(*rig.machines[0]);
  for (const auto& machine : rig.machines) EXPECT_EQ(machine->status, 0) << notesOf(*machine);
  expectSameRounds({rig.machines[0].get(), &joiner}, 1);
}

struct Malformed {
  std::string name;
  std::function<std::vector<std::uint8_t>()> bytes;
  std::string hostNote;
};

TEST(NetworkPlay, APeerThatBreaksTheProtocolIsDroppedAndTheOthersPlayOn) {
  const std::vector<Malformed> cases = {
      {"bytes of no message",
       [] {
         return std::vector<std::uint8_t>{0xEE, 1, 2, 3};
       },
       "machine 3 sent a message this game cannot read"},
      {"a message only the host sends", [] { return bytesOf(WaitOver{1}); },
       "machine 3 sent a message only the host may send"},
      {"a key for a report still to come", [] { return bytesOf(WaitKey{50}); },
       "machine 3 sent a key for a report still to come"},
      {"keys on the sure channel",
       [] {
         return bytesOf(Ping{1, 2, 0});
       },
       "machine 3 sent a message on the wrong channel"},
  };
  for (const auto& [name, bytes, hostNote] : cases) {
    SCOPED_TRACE(name);
    NetworkRig rig(19, kSteadyLinks, 2);
    rig.addHost().randomKeys = 1;
    rig.addJoiner().randomKeys = 2;
    RawPeer peer;
    peer.greeting = goodHello(rig);
    peer.afterWelcome = bytes();
    addRawPeer(rig, peer);
    rig.machinesToStart = 3;
    ASSERT_TRUE(rig.run(1h));
    EXPECT_TRUE(peer.disconnected);
    EXPECT_TRUE(rig.machines[0]->noted(hostNote)) << notesOf(*rig.machines[0]);
    for (const auto& machine : rig.machines) EXPECT_EQ(machine->status, 0);
    expectSameRounds({rig.machines[0].get(), rig.machines[1].get()}, 2);
  }
}

}  // namespace
}  // namespace korva
