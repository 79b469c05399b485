// Machines of a network session in one test: a host and joiners, each a whole game on
// memory-only services and its own clock, playing over the stand-in network in a virtual world.
// Each machine's round lines, notes and exit status are kept for the test to compare.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "net/network_play.h"
#include "net/network_side.h"
#include "net/wire.h"
#include "platform/display.h"
#include "support/simulated_network.h"
#include "support/virtual_world.h"

namespace korva {

struct RigMachine {
  // Set before the run.
  bool hosting = false;
  bool watching = false;  // a watcher, not a joiner
  // The token a joiner comes back with; none: it comes as a new machine.
  SeatToken token;
  // A joiner that comes back as another machine of the rig did: with the last token the host
  // handed that one, whatever it was by the time this one joins.
  const RigMachine* comesBackAs = nullptr;
  std::optional<std::uint64_t> randomKeys;  // a seed for random keys; none: no keys at all
  // Keys a person types instead, each before the poll of that number (see ScriptedKeyboard).
  std::vector<std::pair<long, std::string>> presses;
  // A person is at the machine: its keys end the waits (only with presses).
  bool attended = false;
  std::optional<std::uint64_t> code;  // a joiner's code; none: the session's
  // What a joiner asks a session server for: a new session, quick play, or by its code.
  SessionAsk ask = SessionAsk::ByCode;
  std::string gameVersion = "1.0.0";
  Duration clockOffset{};
  Duration joinAfter{};              // a joiner connects this long after the world's start
  std::filesystem::path recordFile;  // empty: no recording
  std::filesystem::path glyphFolder;
  // What its screen shows of the session's end.
  NetworkPlay::Ending ending = NetworkPlay::Ending::Untold;

  // After the run.
  std::optional<int> status;  // none: stopped by the world, or failed
  std::vector<std::string> lines;
  std::vector<std::string> notes;
  // What the machine showed beside its picture, in order ("" when a note was taken away).
  std::vector<std::string> linkNotes;
  std::vector<std::string> stats;
  // The session's link, once a session server let the machine in.
  std::vector<std::string> sessionLinks;
  // Where a session server of a fleet sent the machine instead, if it did.
  std::optional<NetworkSentElsewhere> sentElsewhere;
  // Each time the game told the machine it is played (true) or waits (false), in order.
  std::vector<bool> playingMarks;
  // Every token the host handed this machine, in order (an empty one: the host refused the one
  // it came with).
  std::vector<SeatToken> tokens;
  std::string failure;
  SimulatedEndpoint* endpoint = nullptr;
  VirtualWorld::Machine worldMachine = 0;
  // The machine's screen while it plays (none before and after), for a test to tamper with
  // from a moment it has set.
  Display* display = nullptr;
  // Its last picture, once it has ended.
  std::optional<Framebuffer> lastPicture;

  bool noted(const std::string& part) const;
};

// A machine's notes, the lines about its rounds' play and how it failed, for a test's message.
std::string notesOf(const RigMachine& machine);
// The lines about each round's play on a machine (when its first step came, how often it went
// back, how long it waited): its pace. The traffic's total at the end is left out.
std::vector<std::string> paceOf(const RigMachine& machine);
// When a round's first step came, in milliseconds on the machine's clock, from its line of
// pace ("round 3 first step at 1080.000 ms, ..." or "round 3 followed: first step at ...").
double firstStepOf(const std::string& paceLine);

class NetworkRig {
 public:
  // `rounds`: the host's last round (0: none). The session plays on `sessionSeed`.
  NetworkRig(std::uint64_t networkSeed, LinkConditions conditions, std::uint32_t rounds,
             std::uint64_t sessionSeed = 20261223);

  RigMachine& addHost();
  RigMachine& addJoiner();
  RigMachine& addWatcher();
  // Runs until every machine has ended, or for at most `limit` of virtual time.
  bool run(Duration limit);

  VirtualWorld world;
  SimulatedNetwork network;
  // Where the joiners connect: the host's endpoint unless a test puts a server there.
  SimulatedEndpoint* joinTo = nullptr;
  std::uint64_t code = 0x2345'6789'ABCDu;
  Duration watchDelay = kDefaultWatchDelay;
  // The host ends its title once this many machines are in; by default, all that were added to
  // play.
  int machinesToStart = 0;
  std::vector<std::unique_ptr<RigMachine>> machines;

 private:
  void play(RigMachine& machine);
  std::uint32_t rounds_;
  std::uint64_t sessionSeed_;
};

}  // namespace korva
