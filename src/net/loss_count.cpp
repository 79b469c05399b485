// Counting the datagrams lost on the way.
#include "net/loss_count.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace korva {
namespace {

// Arrivals kept at most, whatever comes: a flood cannot make the count hold more.
constexpr std::size_t kMostKept = 1024;

}  // namespace

void LossCount::forget(Instant now) const {
  while (!arrivals_.empty() &&
         (now - arrivals_.front().at > kSpan || arrivals_.size() > kMostKept)) {
    arrivals_.pop_front();
  }
}

void LossCount::arrived(std::uint32_t number, Instant now) {
  arrivals_.push_back({number, now});
  forget(now);
}

std::optional<double> LossCount::lossRate(Instant now) const {
  forget(now);
  if (arrivals_.empty()) return std::nullopt;
  // Numbers as distances from the first kept, so a wrap round 2^32 changes nothing; one that
  // comes from before it (overtaken on the way) is left out.
  const std::uint32_t first = arrivals_.front().number;
  // The latest number that came long enough ago for those before it to have come too.
  std::optional<std::uint32_t> horizon;
  for (const Arrival& arrival : arrivals_) {
    const std::uint32_t distance = arrival.number - first;
    if (distance >= 0x8000'0000u || now - arrival.at < kStillOnTheWay) continue;
    horizon = std::max(horizon.value_or(0), distance);
  }
  if (!horizon) return std::nullopt;
  std::vector<std::uint32_t> seen;
  seen.reserve(arrivals_.size());
  for (const Arrival& arrival : arrivals_) {
    const std::uint32_t distance = arrival.number - first;
    if (distance <= *horizon) seen.push_back(distance);
  }
  std::sort(seen.begin(), seen.end());
  seen.erase(std::unique(seen.begin(), seen.end()), seen.end());
  const std::uint64_t sent = std::uint64_t{*horizon} + 1;
  if (sent < kLeastSent) return std::nullopt;
  return 1.0 - static_cast<double>(seen.size()) / static_cast<double>(sent);
}

}  // namespace korva
