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

// The line with how many machines watch after it, as the row has room for it.
std::string withWatching(std::string line, int watching) {
  if (watching <= 0) return line;
  const std::string count = std::to_string(watching);
  for (const std::string& tail :
       {"  " + count + " WATCHING", "  " + count + " WATCH", "  +" + count}) {
    if (line.size() + tail.size() <= kStatusWidth) return line + tail;
  }
  return line;
}

void drawStatus(TextGrid& text, std::string line) {
  // Padding with spaces wipes what a longer earlier line left on the row, and a line that is too
  // long is cut to the row's width.
  line.resize(kStatusWidth, ' ');
  text.setPosition(kStatusRow, 1);
  text.setColour(kStatusColour);
  text.print(line);
}

}  // namespace

std::string hostStatusText(const TitleStatus& status, MachineSet machines, int watching) {
  std::string line = status.link.empty() ? "HOSTING ON PORT " + std::to_string(status.port) +
                                               "  CODE " + joinCodeText(status.code)
                                         : status.link;
  // Four numbers and FULL would not leave the row room for the rest with the longest link.
  line += machines.count() >= kMostMachines
              ? "  MACHINES 1-" + std::to_string(kMostMachines) + " FULL"
              : "  " + machineList(machines);
  if (status.attended && machines.count() >= 2) line += "  ANY KEY STARTS";
  return withWatching(line, watching);
}

std::string joinerStatusText(int machine, bool welcomed, const std::string& hostName,
                             MachineSet machines, int watching) {
  if (!welcomed) return "JOINING " + hostName + " ...";
  const std::string who = machine == 0 ? "WAITING" : "MACHINE " + std::to_string(machine);
  return withWatching(who + " AT " + hostName + "  " + machineList(machines), watching);
}

std::string watcherStatusText(bool welcomed, const std::string& hostName, MachineSet machines,
                              int watching) {
  if (!welcomed) return "JOINING " + hostName + " TO WATCH ...";
  return withWatching("WATCHING " + hostName + "  " + machineList(machines), watching);
}

std::string serverStatusText(const ServerTitle& title, Instant now) {
  const MachineSet machines = title.machines;
  const TitleRule& rule = title.rule;
  const std::string link = title.linkBase + "/#" + joinCodeText(title.code);
  const std::string in = machines.count() >= kMostMachines
                             ? "  MACHINES 1-" + std::to_string(kMostMachines) + " FULL"
                             : "  " + machineList(machines);
  std::string starts;
  if (rule.kind == TitleRule::Kind::StarterKey && rule.starter != 0) {
    if (rule.starter != title.localMachine) {
      starts = "  MACHINE " + std::to_string(rule.starter) + " STARTS";
    } else if (machines.count() >= 2) {
      starts = "  ANY KEY STARTS";
    }
  } else if (const auto at = title.startsAt) {
    // Whole seconds, rounded up: "STARTS IN 1" until the moment itself.
    const auto left = std::chrono::ceil<std::chrono::seconds>(std::max(*at - now, Duration{}));
    starts = "  STARTS IN " + std::to_string(left.count());
  }
  // What gives way first when the link is long: this machine's number, then the machines in;
  // with a link longer still, the rule comes first and the link's end gives way.
  const std::string mine = "MACHINE " + std::to_string(title.localMachine) + "  ";
  for (const std::string& line : {mine + link + in + starts, link + in + starts}) {
    if (line.size() <= kStatusWidth) return line;
  }
  const std::string first = starts.empty() ? link : starts.substr(2) + "  " + link;
  return first.substr(0, kStatusWidth);
}

std::string titleStatusText(const NetworkSide& side, const TitleStatus& status) {
  const std::string text = side.titleStatus(status);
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
