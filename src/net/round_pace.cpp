// The rounds' paces from the links' round trips.
#include "net/round_pace.h"

#include <algorithm>

#include "round/round.h"

namespace korva {
namespace {

std::size_t slot(int machine) {
  return static_cast<std::size_t>(machine - 1);
}

// Whole steps of `time`, rounded up.
long stepsOf(Duration time) {
  return static_cast<long>((time + kStepLength - Duration{1}) / kStepLength);
}

}  // namespace

std::array<RoundPace, kMostMachines> roundPaces(MachineSet machines, const LinkTrips& trips,
                                                int hostMachine) {
  std::array<RoundPace, kMostMachines> paces{};
  // One way along each machine's link, as half its slowest round trip.
  std::array<Duration, kMostMachines> oneWay{};
  bool unknown = false;
  for (int m = 1; m <= kMostMachines; ++m) {
    if (!machines.has(m) || m == hostMachine) continue;
    const auto trip = trips[slot(m)];
    if (!trip || *trip <= Duration::zero()) {
      unknown = true;
      continue;
    }
    oneWay[slot(m)] = *trip / 2;
  }
  if (unknown) {
    for (int m = 1; m <= kMostMachines; ++m) paces[slot(m)] = {kMostRollbackWindow, 0};
    return paces;
  }
  const auto way = [&](int from, int to) {
    const int hops = from == hostMachine || to == hostMachine ? 1 : 2;
    return oneWay[slot(from)] + oneWay[slot(to)] + kHopSlack * hops;
  };
  for (int from = 1; from <= kMostMachines; ++from) {
    if (!machines.has(from)) continue;
    Duration longest{};
    for (int to = 1; to <= kMostMachines; ++to) {
      if (to != from && machines.has(to)) longest = std::max(longest, way(from, to));
    }
    paces[slot(from)].inputDelay = std::min(kMostInputDelay, stepsOf(longest) / kDelayShare);
  }
  for (int to = 1; to <= kMostMachines; ++to) {
    if (!machines.has(to)) continue;
    long needed = 0;
    for (int from = 1; from <= kMostMachines; ++from) {
      if (from == to || !machines.has(from)) continue;
      needed = std::max(needed, stepsOf(way(from, to)) - paces[slot(from)].inputDelay);
    }
    paces[slot(to)].window =
        std::clamp(needed + kWindowMargin, kLeastRollbackWindow, kMostRollbackWindow);
  }
  return paces;
}

}  // namespace korva
