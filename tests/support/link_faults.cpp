// The rough link's faults, drawn from a seeded generator so a run can be made again.
#include "support/link_faults.h"

#include <algorithm>
#include <charconv>

namespace korva {
namespace {

std::optional<double> number(std::string_view text) {
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be a number, so "5x" and an empty field are refused. Writing the test as
  // !(value >= 0) refuses NaN as well, which value < 0 would let through.
  if (error != std::errc{} || end != text.data() + text.size() || !(value >= 0)) {
    return std::nullopt;
  }
  return value;
}

Duration milliseconds(double value) {
  return std::chrono::duration_cast<Duration>(std::chrono::duration<double, std::milli>(value));
}

}  // namespace

std::optional<LinkFaults> parseLinkFaults(std::string_view text) {
  std::vector<double> values;
  while (true) {
    const std::size_t comma = text.find(',');
    // Without a comma, substr takes all that is left. A trailing comma leaves an empty last field,
    // which fails.
    const auto value = number(text.substr(0, comma));
    if (!value) return std::nullopt;
    values.push_back(*value);
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  if (values.size() != 5) return std::nullopt;
  const double loss = values[0], delay = values[1], jitter = values[2];
  const double duplication = values[3], reordering = values[4];
  // Jitter no greater than the delay keeps the shortest delay from going below zero.
  if (loss > 100 || duplication > 100 || reordering > 100 || jitter > delay || delay > 10000) {
    return std::nullopt;
  }
  return LinkFaults{loss / 100, milliseconds(delay), milliseconds(jitter), duplication / 100,
                    reordering / 100};
}

FaultyLink::FaultyLink(const LinkFaults& faults, std::uint64_t seed)
    : faults_(faults), generator_(seed) {}

Duration FaultyLink::oneDelay() {
  // A draw of 0.75 gives a spread of 0.5, so a 50 ms delay with 20 ms jitter becomes 60 ms.
  const double spread = 2 * generator_.nextUnit() - 1;
  return faults_.delay + std::chrono::duration_cast<Duration>(faults_.jitter * spread);
}

std::vector<Instant> FaultyLink::pass(Instant at) {
  std::vector<Instant> out;
  if (chance(faults_.loss)) return out;
  Duration delay = oneDelay();
  if (chance(faults_.reordering)) delay += kReorderHold;
  out.push_back(at + delay);
  // The copy draws its own delay and is not held back, so it may arrive before the first. Hence
  // the sort.
  if (chance(faults_.duplication)) out.push_back(at + oneDelay());
  std::sort(out.begin(), out.end());
  return out;
}

double LinkTally::lossRate() const {
  return in_ == 0 ? 0.0 : static_cast<double>(lost_) / static_cast<double>(in_);
}

Duration LinkTally::meanDelay() const {
  return passed_ == 0 ? Duration{} : delays_ / static_cast<std::int64_t>(passed_);
}

void LinkTally::wentOut(Instant at) {
  ++out_;
  // The first datagram has no predecessor and so makes no gap.
  if (last_) longestGap_ = std::max(longestGap_, at - *last_);
  last_ = at;
}

}  // namespace korva
