// Each machine's rollback window and input delay for a round, from the round trips of the links
// to the host: the way a key really travels is one hop between the host and a joiner, two from
// one joiner through the host to another. A machine's own key is delayed by an eighth of the
// longest way it takes to another machine, and its window covers the longest way a key takes
// to it, less the delay its sender gave that key, with a margin.
#pragma once

#include <array>
#include <optional>

#include "core/session_limits.h"
#include "net/rollback.h"
#include "net/wire.h"
#include "platform/clock.h"

namespace korva {

// Beside the link's own time, each hop costs a key up to this much: the wait for its step to be
// played and for the next Inputs to go.
inline constexpr Duration kHopSlack = std::chrono::milliseconds{15};
// The window is wider than the longest way by this many steps, for the spread the slowest
// recent round trip has not shown yet.
inline constexpr long kWindowMargin = 5;
// A machine's own key waits an eighth of the longest way it takes (at most kMostInputDelay).
inline constexpr long kDelayShare = 8;

// The slowest recent round trip of each machine's link to the host, machine m at m - 1: none
// for the host itself, and none for a machine whose link cannot tell it yet. On a session
// server, which plays as no machine, every machine has a link and every key two hops.
using LinkTrips = std::array<std::optional<Duration>, kMostMachines>;

// The pace of each machine of `machines` (machine m at m - 1; the others' left at the default).
// A machine whose round trip is not known yet could be anywhere: every window is the widest and
// no key is delayed on its account.
// `hostMachine` is the machine the host plays as, kNoMachine on a session server.
std::array<RoundPace, kMostMachines> roundPaces(MachineSet machines, const LinkTrips& trips,
                                                int hostMachine = kHostMachine);

}  // namespace korva
