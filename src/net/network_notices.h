// What every machine of a network session shows of the others' links, beside the picture and
// never in it: the notices ("WAITING FOR MACHINE 3", "MACHINE 4 LEFT: THE COMPUTER TAKES ITS
// RIDERS", a poor link named), the link meter's line for each machine, the mark on the title's
// status line, and the lines a headless machine writes instead.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "core/session_limits.h"
#include "platform/clock.h"
#include "platform/presentation.h"

namespace korva {

// A link is poor from this round trip, or this share of datagrams lost, on.
inline constexpr Duration kPoorRoundTrip = std::chrono::milliseconds{250};
inline constexpr double kPoorLoss = 0.05;
// How long the notice of a machine that left stays up.
inline constexpr Duration kLeftShownFor = std::chrono::seconds{4};

// What this machine knows of one machine of the session.
struct MachineLinkState {
  bool connected = false;
  bool quiet = false;  // nothing heard from it (directly, or as the host says) for a moment
  std::optional<Duration> roundTrip;  // its link to the host's; none for the host itself
  std::optional<double> loss;         // lately on its link, both ways together
  Duration lateness{};                // how far behind their nominal pace its steps run
  long stepsRolledBack = 0;           // steps played again here for its keys, the last second
};

struct SessionLinks {
  int local = 0;                                           // this machine
  std::array<MachineLinkState, kMostMachines> machines{};  // machine m at m - 1
  // The machine the session waits for here, 0 for none.
  int waitingFor = 0;
  // The machines that left lately, each with when it left.
  std::array<std::optional<Instant>, kMostMachines> leftAt{};
};

// Whether a machine's link is poor: quiet, slow or lossy.
bool poorLink(const MachineLinkState& machine);

// The notices over the picture's foot at `now`, one line each: the machine waited for, those
// that left lately, those whose link is poor.
std::vector<NoteLine> noticeLines(const SessionLinks& links, Instant now);
// The meter: a line for each machine connected, in its rider's colour.
std::vector<NoteLine> meterLines(const SessionLinks& links);
// "POOR LINK 3", "POOR LINKS 2 4", or "" when every link is good: for the title's status line.
std::string poorLinkMark(const SessionLinks& links);

}  // namespace korva
