// A whole network game on one machine: the network steps on the one session loop, recorded by
// the one recorder, from the title until Escape on any machine, the host's last round, or the
// game broken off; then the ending told and the connections closed. The same run serves the
// window, the headless program and the tests; only the services differ.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/play_state.h"
#include "net/network_side.h"
#include "net/network_title.h"
#include "platform/keyboard.h"
#include "platform/machine.h"
#include "platform/network.h"
#include "replay/recorder.h"

namespace korva {

struct NetworkPlay {
  NetworkSetup setup;
  TitleStatus title;
  // Searched in order for the digit files; none means the working directory.
  std::vector<std::filesystem::path> glyphFolders{};
  // The keys typed at this machine when they are not its own keyboard's: a program's random
  // keys, nobody's on a machine nobody sits at, a test's script.
  Keyboard* keys = nullptr;
  // Nobody at this machine: its keys (typed by a program) never end a wait, and a host ends
  // each report at once and its title once TitleStatus::machinesToStart are in.
  bool attended = true;
  // What this machine's screen shows of the reason the session ended: nothing (nobody looks),
  // the reason drawn (a page, whose end panel says it too), or drawn and held a moment (a
  // window, which closes after).
  enum class Ending { Untold, Drawn, Held };
  Ending ending = Ending::Untold;
  // Each round's line, as headless runs print them.
  std::function<void(const std::string&)> roundLine;
  // A line about each round's play on this machine: when its first step came, how often it
  // went back, how long it waited; and the session's traffic at its end.
  std::function<void(const std::string&)> stats;
  Recorder* recorder = nullptr;  // a file that cannot be written is told to the setup's note
};

// The reason the game ends, as players read it, goes to the setup's note. Returns the exit
// status: 0 when it ended as sessions do (Escape, the host's last round), 1 when it broke off.
// A stop of the program itself (a closed window, an unusable glyph file) is thrown on as usual.
// The game is played on `state`, which `machine` was opened showing, with the machine's clock
// and sound.
int playNetworkGame(Machine& machine, PlayState& state, Network& network, const NetworkPlay& play);

}  // namespace korva
