// The places of a replay and the moves between them.
#include "replay/replay_timeline.h"

#include <algorithm>
#include <cassert>

namespace korva {

ReplayTimeline::ReplayTimeline(const Recording& recording) {
  long start = 0;
  for (const RecordedRound& round : recording.rounds) {
    // A session that ended while a round's arena went up never played a step of it.
    if (!round.finished && round.stoppedAt == RoundStop::ArenaDrawing) break;
    rounds_.push_back({start, round.steps});
    start += round.steps + 1;
  }
}

long ReplayTimeline::length() const {
  if (rounds_.empty()) return 0;
  return rounds_.back().start + rounds_.back().steps + 1;
}

long ReplayTimeline::roundStart(long round) const {
  assert(round >= 1 && round <= rounds());
  return rounds_[static_cast<std::size_t>(round - 1)].start;
}

long ReplayTimeline::roundSteps(long round) const {
  assert(round >= 1 && round <= rounds());
  return rounds_[static_cast<std::size_t>(round - 1)].steps;
}

long ReplayTimeline::number(ReplayPlace place) const {
  if (empty()) return 0;
  const long round = std::clamp(place.round, 1L, rounds());
  return roundStart(round) + std::clamp(place.step, 0L, roundSteps(round));
}

ReplayPlace ReplayTimeline::place(long number) const {
  if (empty()) return {};
  const long at = held(number);
  // The last round that starts at or before the place.
  const auto after = std::upper_bound(rounds_.begin(), rounds_.end(), at,
                                      [](long n, const Round& round) { return n < round.start; });
  const auto round = after - 1;
  return {static_cast<long>(round - rounds_.begin()) + 1, at - round->start};
}

long ReplayTimeline::held(long number) const {
  return std::clamp(number, 0L, std::max(0L, last()));
}

long ReplayTimeline::skipBack(long from) const {
  return held(from - kSkip);
}

long ReplayTimeline::skipForward(long from) const {
  return held(from + kSkip);
}

long ReplayTimeline::roundBack(long from) const {
  if (empty()) return 0;
  const ReplayPlace at = place(from);
  if (at.step >= kJustBegun || at.round == 1) return roundStart(at.round);
  return roundStart(at.round - 1);
}

long ReplayTimeline::roundForward(long from) const {
  if (empty()) return 0;
  const ReplayPlace at = place(from);
  if (at.round == rounds()) return last();
  return roundStart(at.round + 1);
}

}  // namespace korva
