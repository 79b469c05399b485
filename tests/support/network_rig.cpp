// The machines of the rig.
#include "support/network_rig.h"

#include <algorithm>

#include "net/network_play.h"
#include "net/random_keys.h"
#include "platform/headless/headless_machine.h"
#include "platform/headless/immediate_presentation.h"
#include "platform/headless/scripted_keyboard.h"
#include "platform/program_control.h"
#include "replay/recorder.h"
#include "support/headless_game.h"

namespace korva {

// Builds the machines of a session and plays each one's whole game on its own machine of the
// virtual world. Adding a machine hands the world a body that calls play; run then lets the world
// go. play wires headless services, a keyboard and callbacks into playNetworkGame, and what comes
// back lands in the RigMachine it was given. The host has to be added first, because joiners
// connect to the front of the list.
bool RigMachine::noted(const std::string& part) const {
  return std::any_of(notes.begin(), notes.end(),
                     [&](const std::string& note) { return note.find(part) != std::string::npos; });
}

std::string notesOf(const RigMachine& machine) {
  std::string all;
  for (const std::string& note : machine.notes) all += "\n  " + note;
  for (const std::string& note : machine.stats) all += "\n  stats: " + note;
  return all + "\n  (failure: " + machine.failure + ")";
}

std::vector<std::string> paceOf(const RigMachine& machine) {
  std::vector<std::string> pace;
  for (const std::string& line : machine.stats) {
    if (line.rfind("round ", 0) == 0) pace.push_back(line);
  }
  return pace;
}

double firstStepOf(const std::string& paceLine) {
  const auto at = paceLine.find("first step at ");
  if (at == std::string::npos) return -1;
  return std::stod(paceLine.substr(at + 14));
}

NetworkRig::NetworkRig(std::uint64_t networkSeed, LinkConditions conditions, std::uint32_t rounds,
                       std::uint64_t sessionSeed)
    : network(world, networkSeed, conditions), rounds_(rounds), sessionSeed_(sessionSeed) {}

RigMachine& NetworkRig::addHost() {
  auto machine = std::make_unique<RigMachine>();
  machine->hosting = true;
  machine->glyphFolder = committedAssetsFolder();
  RigMachine& added = *machine;
  // The list owns the machine through a pointer, so `added`, which the body and the caller hold on
  // to, stays valid when later additions make the list grow.
  machines.push_back(std::move(machine));
  added.worldMachine = world.add([this, &added] { play(added); });
  added.endpoint = &network.endpoint(added.worldMachine, "host:25800");
  return added;
}

RigMachine& NetworkRig::addJoiner() {
  auto machine = std::make_unique<RigMachine>();
  machine->glyphFolder = committedAssetsFolder();
  RigMachine& added = *machine;
  machines.push_back(std::move(machine));
  added.worldMachine = world.add([this, &added] { play(added); });
  // The count already includes this machine, so the first joiner after a host is joiner2.
  added.endpoint =
      &network.endpoint(added.worldMachine, "joiner" + std::to_string(machines.size()) + ":40000");
  return added;
}

RigMachine& NetworkRig::addWatcher() {
  RigMachine& added = addJoiner();
  added.watching = true;
  return added;
}

bool NetworkRig::run(Duration limit) {
  if (machinesToStart == 0) {
    // Every machine that comes to play, watchers not among them.
    for (const auto& machine : machines) machinesToStart += machine->watching ? 0 : 1;
  }
  const bool ended = world.run(Instant{} + limit);
  for (const auto& machine : machines) machine->failure = world.failure(machine->worldMachine);
  return ended;
}

void NetworkRig::play(RigMachine& machine) {
  WorldClock clock(world, machine.clockOffset);
  if (!machine.hosting) {
    clock.sleepUntil(clock.now() + machine.joinAfter);
    network.join(*machine.endpoint, joinTo != nullptr ? *joinTo : *machines.front()->endpoint);
  }
  PlayState state;
  HeadlessMachine headless(Pace::RealTime);
  headless.timeWith(clock);
  struct Forget {
    RigMachine& machine;
    const PlayState& state;
    const ImmediatePresentation& presentation;
    ~Forget() {
      machine.lastPicture = state.display.frame;
      machine.display = nullptr;
      machine.playingMarks = presentation.playingMarks();
    }
  } forget{machine, state, headless.immediatePresentation()};
  machine.display = &state.display;
  RandomKeys randomKeys(machine.randomKeys.value_or(0));
  IdleKeys idle;
  ScriptedKeyboard scripted;
  for (const auto& [poll, text] : machine.presses) scripted.press(text, poll);
  Keyboard& keyboard = machine.randomKeys        ? static_cast<Keyboard&>(randomKeys)
                       : machine.presses.empty() ? static_cast<Keyboard&>(idle)
                                                 : scripted;
  std::optional<Recorder> recorder;
  if (!machine.recordFile.empty()) recorder.emplace(machine.recordFile, machine.gameVersion);

  NetworkPlay play;
  play.glyphFolders = {machine.glyphFolder};
  play.keys = &keyboard;
  play.setup.role = machine.hosting    ? NetworkRole::Host
                    : machine.watching ? NetworkRole::Watcher
                                       : NetworkRole::Joiner;
  play.setup.watchDelay = watchDelay;
  if (machine.comesBackAs != nullptr && !machine.comesBackAs->tokens.empty()) {
    machine.token = machine.comesBackAs->tokens.back();
  }
  play.setup.token = machine.token;
  play.setup.tokenKept = [&machine](const SeatToken& token) { machine.tokens.push_back(token); };
  play.setup.code = machine.code.value_or(code);
  play.setup.ask = machine.ask;
  play.setup.sessionLink = [&machine](const std::string& link) {
    machine.sessionLinks.push_back(link);
  };
  play.setup.gameVersion = machine.gameVersion;
  play.setup.seed = sessionSeed_;
  play.setup.lastRound = rounds_;
  play.setup.hostName = "host:25800";
  play.setup.note = [&machine](const std::string& line) { machine.notes.push_back(line); };
  play.setup.linkNote = [&machine](const std::string& note) { machine.linkNotes.push_back(note); };
  play.title.port = 25800;
  play.title.code = code;
  play.title.machinesToStart = machinesToStart;
  play.attended = machine.attended;
  play.ending = machine.ending;
  play.roundLine = [&machine](const std::string& line) { machine.lines.push_back(line); };
  play.stats = [&machine](const std::string& line) { machine.stats.push_back(line); };
  play.recorder = recorder ? &*recorder : nullptr;
  try {
    machine.status = playNetworkGame(headless, state, *machine.endpoint, play);
  } catch (const ProgramExit& exit) {
    machine.status = exit.status;
  } catch (const ScriptExhausted&) {
    machine.failure = "the keyboard's script ran out";
  } catch (const NetworkSentElsewhere& sent) {
    machine.sentElsewhere = sent;
  }
}

}  // namespace korva
