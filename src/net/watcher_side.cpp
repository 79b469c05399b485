// A watcher's side.
#include "net/watcher_side.h"

#include <array>
#include <cstdio>
#include <utility>

#include "net/network_title.h"

namespace korva {

WatcherSide::WatcherSide(Network& network, Clock& clock, NetworkSetup setup)
    : GuestSide(network, clock, std::move(setup)) {}

std::string WatcherSide::titleStatus(const TitleStatus&) const {
  return watcherStatusText(welcomed(), setup_.hostName, roster_, watching_);
}

void WatcherSide::takeWelcome(const Welcome& welcome) {
  if (welcome.machine != 0) breakOff("the host gave a watcher a place among its machines");
  std::array<char, 32> behind{};
  std::snprintf(behind.data(), behind.size(), "%.1f", welcome.watchDelayMs / 1000.0);
  tell("watching the session at " + setup_.hostName + ", " + behind.data() +
       " seconds behind its players");
}

}  // namespace korva
