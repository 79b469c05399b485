// The once-per-refresh rule and the cost of a present.
#include "platform/refresh_pacer.h"

#include <algorithm>
#include <cstdint>

namespace korva {

// Each call of shown sets the earliest time for the next picture and records what this one cost;
// the other methods only read that record.
std::optional<Instant> RefreshPacer::nextShow(bool news) const {
  if (!news) return std::nullopt;
  return nextSlot_.value_or(Instant::min());
}

bool RefreshPacer::due(Instant now, bool news) const {
  const auto next = nextShow(news);
  return next && now >= *next;
}

void RefreshPacer::shown(Instant at, Duration cost) {
  nextSlot_ = at + interval_;
  costs_[shows_++ % costs_.size()] = cost;
  lastShownEnd_ = at + cost;
}

Duration RefreshPacer::expectedCost(Instant now) const {
  if (shows_ == 0) return Duration{};
  // Until eight costs are in, the unused slots hold zero and would win the minimum, so only the
  // filled ones are searched.
  const auto remembered =
      costs_.begin() + static_cast<std::ptrdiff_t>(std::min(shows_, costs_.size()));
  const Duration least = *std::min_element(costs_.begin(), remembered);
  const auto halvings = std::max<std::int64_t>(0, (now - lastShownEnd_) / kCostHalfLife);
  // A least cost of 8 ms, 600 ms after the last present, is halved twice to 2 ms.
  return halvings >= 32 ? Duration{} : least / (std::int64_t{1} << halvings);
}

}  // namespace korva
