// The notices and the meter's lines.
#include "net/network_notices.h"

#include <array>
#include <cmath>
#include <cstdio>

#include "core/colour_table.h"
#include "core/rider_table.h"

namespace korva {
namespace {

const MachineLinkState& of(const SessionLinks& links, int machine) {
  return links.machines[static_cast<std::size_t>(machine - 1)];
}

// Machine m's colour is its rider's: the rider of the same number, in the game's own colours.
std::uint32_t machineColour(int machine) {
  const PaletteColour colour = tableColour(riderColour(machine));
  const auto channel = [](int value) { return static_cast<std::uint32_t>(value * 255 / 63); };
  return channel(colour.red) << 16 | channel(colour.green) << 8 | channel(colour.blue);
}

std::string machineList(const std::vector<int>& machines) {
  std::string list;
  for (const int machine : machines) list += (list.empty() ? "" : " ") + std::to_string(machine);
  return list;
}

long milliseconds(Duration time) {
  return static_cast<long>(std::lround(std::chrono::duration<double, std::milli>(time).count()));
}

template <typename... Values>
std::string formatted(const char* format, Values... values) {
  std::array<char, 96> text{};
  std::snprintf(text.data(), text.size(), format, values...);
  return text.data();
}

}  // namespace

bool poorLink(const MachineLinkState& machine) {
  return machine.connected &&
         (machine.quiet || (machine.roundTrip && *machine.roundTrip >= kPoorRoundTrip) ||
          (machine.loss && *machine.loss >= kPoorLoss));
}

std::vector<NoteLine> noticeLines(const SessionLinks& links, Instant now) {
  std::vector<NoteLine> lines;
  if (links.waitingFor != 0) {
    lines.emplace_back("WAITING FOR MACHINE " + std::to_string(links.waitingFor));
  }
  for (int m = 1; m <= kMostMachines; ++m) {
    const auto& left = links.leftAt[static_cast<std::size_t>(m - 1)];
    if (left && now - *left < kLeftShownFor) {
      lines.emplace_back("MACHINE " + std::to_string(m) + " LEFT: THE COMPUTER TAKES ITS RIDERS");
    }
  }
  std::vector<int> poor;
  for (int m = 1; m <= kMostMachines; ++m) {
    // The machine waited for is named once, in its own notice.
    if (m != links.waitingFor && poorLink(of(links, m))) poor.push_back(m);
  }
  if (!poor.empty()) {
    lines.emplace_back((poor.size() == 1 ? "POOR LINK: MACHINE " : "POOR LINKS: MACHINES ") +
                       machineList(poor));
  }
  return lines;
}

std::vector<NoteLine> meterLines(const SessionLinks& links) {
  std::vector<NoteLine> lines;
  const Duration ownLateness = links.local >= 1 && links.local <= kMostMachines
                                   ? of(links, links.local).lateness
                                   : Duration{};
  for (int m = 1; m <= kMostMachines; ++m) {
    const MachineLinkState& machine = of(links, m);
    if (!machine.connected) continue;
    std::string line = formatted("%d %-6s  ", m, std::string{riderName(m)}.c_str());
    if (m == 1) {
      line += "HOST                ";
    } else {
      line += machine.roundTrip ? formatted("RTT %3ld MS", milliseconds(*machine.roundTrip))
                                : std::string{"RTT  -- MS"};
      line += machine.loss ? formatted("  LOSS %2ld%%", std::lround(*machine.loss * 100))
                           : std::string{"  LOSS --%"};
    }
    if (m == links.local) {
      line += "  THIS MACHINE";
    } else {
      // Less behind its pace than this machine is: it plays ahead.
      const long ahead = milliseconds(ownLateness - machine.lateness);
      line += formatted("  BACK %3ld  %s %3ld MS", machine.stepsRolledBack,
                        ahead >= 0 ? "AHEAD " : "BEHIND", std::labs(ahead));
    }
    if (machine.quiet) line += "  QUIET";
    lines.emplace_back(line, machineColour(m));
  }
  return lines;
}

std::string poorLinkMark(const SessionLinks& links) {
  std::vector<int> poor;
  for (int m = 1; m <= kMostMachines; ++m) {
    if (poorLink(of(links, m))) poor.push_back(m);
  }
  if (poor.empty()) return "";
  return (poor.size() == 1 ? "POOR LINK " : "POOR LINKS ") + machineList(poor);
}

}  // namespace korva
