// How many of the datagrams one end numbered in order reached this one lately: from the numbers
// that arrived over the last couple of seconds, the share of those sent in between that never
// came. A copy that arrives twice counts once; one that comes late still counts.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>

#include "platform/clock.h"

namespace korva {

class LossCount {
 public:
  // The numbers looked at are those that arrived this long ago at most.
  static constexpr Duration kSpan = std::chrono::seconds{2};
  // Fewer numbers sent than this tell nothing yet.
  static constexpr std::uint32_t kLeastSent = 8;
  // The datagrams sent just before the latest that came may still be on their way, overtaken:
  // only those up to the latest that came this long ago count.
  static constexpr Duration kStillOnTheWay = std::chrono::milliseconds{300};

  // A datagram numbered `number` arrived at `now`. Numbers wrap round after 2^32.
  void arrived(std::uint32_t number, Instant now);
  // The share of the datagrams sent, from the first number seen over the span to the last seen
  // kStillOnTheWay ago, that never arrived: nothing while too few were sent to tell.
  std::optional<double> lossRate(Instant now) const;

 private:
  struct Arrival {
    std::uint32_t number;
    Instant at;
  };
  // Drops the arrivals older than the span.
  void forget(Instant now) const;

  mutable std::deque<Arrival> arrivals_;
};

}  // namespace korva
