// The offset from the quickest answer.
#include "net/clock_sync.h"

#include <algorithm>

namespace korva {

// Keeps the latest ping answers in a ring and scans it for the quickest one, which gives the
// offset and the short round trip, or for the slowest. An answer that seems to arrive before its
// ping left is ignored, since its negative round trip would win as quickest.
void ClockSync::answer(Instant sentAt, Instant receivedAt, Instant hostTime) {
  if (receivedAt < sentAt) return;
  const Duration roundTrip = receivedAt - sentAt;
  // The host read its clock halfway through, as well as can be told from here.
  const Instant middle = sentAt + roundTrip / 2;
  // Sent at 100, back at 140, host read 1120: round trip 40, middle 120, offset 1000.
  samples_[next_] = {roundTrip, hostTime - middle};
  next_ = (next_ + 1) % kSamples;
  count_ = std::min(count_ + 1, kSamples);
}

std::optional<Duration> ClockSync::meanRoundTrip() const {
  if (count_ == 0) return std::nullopt;
  Duration sum{};
  for (std::size_t i = 0; i < count_; ++i) sum += samples_[i].roundTrip;
  return sum / static_cast<std::int64_t>(count_);
}

std::optional<ClockSync::Sample> ClockSync::best() const {
  if (count_ == 0) return std::nullopt;
  // Unfilled entries hold a zero round trip and would win the minimum.
  const auto end = samples_.begin() + static_cast<std::ptrdiff_t>(count_);
  return *std::min_element(samples_.begin(), end, [](const Sample& a, const Sample& b) {
    return a.roundTrip < b.roundTrip;
  });
}

Duration ClockSync::offset() const {
  const auto sample = best();
  return sample ? sample->offset : Duration::zero();
}

std::optional<Duration> ClockSync::roundTrip() const {
  const auto sample = best();
  if (!sample) return std::nullopt;
  return sample->roundTrip;
}

std::optional<Duration> ClockSync::slowRoundTrip() const {
  if (count_ == 0) return std::nullopt;
  const auto end = samples_.begin() + static_cast<std::ptrdiff_t>(count_);
  return std::max_element(
             samples_.begin(), end,
             [](const Sample& a, const Sample& b) { return a.roundTrip < b.roundTrip; })
      ->roundTrip;
}

}  // namespace korva
