// The network title and its status line.
#include "net/network_title.h"

#include "net/join_code.h"
#include "screens/title.h"

namespace korva {
namespace {

// White in the title's palette, which borrows the colour table's first five from entry 11.
constexpr int kStatusColour = 15;

std::string machineList(MachineSet machines) {
  std::string list = "MACHINES";
  for (int m = 1; m <= kMostMachines; ++m) {
    if (machines.has(m)) list += " " + std::to_string(m);
  }
  return list;
}

void drawStatus(TextGrid& text, std::string line) {
  line.resize(kStatusWidth, ' ');
  text.setPosition(kStatusRow, 1);
  text.setColour(kStatusColour);
  text.print(line);
}

}  // namespace

std::string hostStatusText(const TitleStatus& status, MachineSet machines) {
  std::string line = status.link.empty() ? "HOSTING ON PORT " + std::to_string(status.port) +
                                               "  CODE " + joinCodeText(status.code)
                                         : status.link;
  // Four numbers and FULL would not leave the row room for the rest with the longest link.
  line += machines.count() >= kMostMachines
              ? "  MACHINES 1-" + std::to_string(kMostMachines) + " FULL"
              : "  " + machineList(machines);
  if (status.attended && machines.count() >= 2) line += "  ANY KEY STARTS";
  return line;
}

std::string titleStatusText(const NetworkSide& side, const TitleStatus& status) {
  const std::string text = [&]() -> std::string {
    if (side.hosting()) return hostStatusText(status, side.roster());
    if (side.localMachine() == 0) return "JOINING " + side.hostName() + " ...";
    return "MACHINE " + std::to_string(side.localMachine()) + " AT " + side.hostName() + "  " +
           machineList(side.roster());
  }();
  return side.linkUnsteady() ? text + "  " + kLinkUnsteadyNote : text;
}

void clearTitleStatus(TextGrid& text) {
  drawStatus(text, "");
}

void showNetworkTitle(Game& game, NetworkSide& side, SharedWaits& waits,
                      const TitleStatus& status) {
  drawTitle(game);
  waits.openWait(0);
  long shown = -1;
  std::string shownText;
  for (;;) {
    const std::string text = titleStatusText(side, status);
    if (side.rosterChanges() != shown || text != shownText) {
      drawStatus(game.play.display.text, text);
      shown = side.rosterChanges();
      shownText = text;
    }
    if (side.hosting() && status.machinesToStart > 0 &&
        side.roster().count() >= status.machinesToStart) {
      side.keyInWait(0);
    }
    waits.lookAtKeyboard();
    if (side.waitOver(0)) break;
    game.clock.sleepUntil(game.clock.now() + SharedWaits::kLook);
  }
  waits.closeWait();
}

}  // namespace korva
