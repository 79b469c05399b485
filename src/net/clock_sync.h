// The host's clock as seen from a joining machine: each ping's answer carries the host's time,
// and the answer that came back quickest tells the offset best, since it had the least time to
// be delayed one way more than the other.
#pragma once

#include <array>
#include <cstddef>
#include <optional>

#include "platform/clock.h"

namespace korva {

class ClockSync {
 public:
  // The latest answers kept; older ones age out, so a change of route is followed.
  static constexpr std::size_t kSamples = 32;
  // Fewer answers than this tell little of how a link's delay spreads.
  static constexpr std::size_t kSettledAfter = 4;

  // An answer: the ping left at `sentAt` and came back at `receivedAt` (both on this clock),
  // and the host's clock read `hostTime` in between.
  void answer(Instant sentAt, Instant receivedAt, Instant hostTime);

  bool known() const { return count_ > 0; }
  bool settled() const { return count_ >= kSettledAfter; }
  // The host's clock minus this one's; zero until an answer has come.
  Duration offset() const;
  // The shortest round trip among the answers kept.
  std::optional<Duration> roundTrip() const;
  // The longest: how long a message there and back may take on this link, its spread included.
  // Taken from few answers (not settled()), it is likely short of the truth.
  std::optional<Duration> slowRoundTrip() const;
  // Their mean: what a round trip on this link takes as a rule.
  std::optional<Duration> meanRoundTrip() const;

  Instant toHost(Instant local) const { return local + offset(); }
  Instant fromHost(Instant host) const { return host - offset(); }

 private:
  struct Sample {
    Duration roundTrip{};
    Duration offset{};
  };
  std::optional<Sample> best() const;

  std::array<Sample, kSamples> samples_{};
  std::size_t count_ = 0;
  std::size_t next_ = 0;
};

}  // namespace korva
