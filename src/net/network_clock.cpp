// Sleeping while the network game goes on.
#include "net/network_clock.h"

#include <algorithm>

namespace korva {

NetworkClock::NetworkClock(Clock& platform, Network& network, std::optional<Duration> slice)
    : platform_(platform), network_(network), slice_(slice) {}

void NetworkClock::sleepUntil(Instant deadline) {
  sleepUntil(deadline, {});
}

void NetworkClock::sleepUntil(Instant deadline, const std::function<bool()>& over) {
  for (;;) {
    if (side_ != nullptr) side_->service();
    const Instant now = platform_.now();
    if (now >= deadline || (over && over())) return;
    const Duration nap = std::min(deadline - now, kLongestNap);
    if (slice_) {
      platform_.sleepUntil(now + std::min(nap, *slice_));
    } else if (nap >= std::chrono::milliseconds{1}) {
      // The network counts its waits in whole milliseconds; the rest is slept below.
      network_.waitForTraffic(std::chrono::floor<std::chrono::milliseconds>(nap));
    } else {
      platform_.sleepUntil(deadline);
    }
  }
}

}  // namespace korva
