// The confirmed log told to a follower.
#include "net/follower_feed.h"

#include <algorithm>

#include "net/wire_time.h"

namespace korva {

void FollowerFeed::tellSteps(const ConfirmedLog::Round& round, long until,
                             const std::function<void(const Message&)>& send) {
  while (stepsTold_ < until) {
    Confirmed confirmed;
    confirmed.round = round.start.round;
    confirmed.from = static_cast<std::uint32_t>(stepsTold_);
    long last = std::min<long>(until, stepsTold_ + kMostConfirmedSteps);
    while (markedTold_ < round.marked.size() && round.marked[markedTold_].first < last) {
      if (confirmed.entryCount == kMostConfirmedEntries) {
        // Full: this message ends before the step that did not fit.
        last = round.marked[markedTold_].first;
        break;
      }
      const auto& [step, inputs] = round.marked[markedTold_];
      ConfirmedEntry& entry = confirmed.entries[confirmed.entryCount++];
      entry.offset = static_cast<std::uint16_t>(step - stepsTold_);
      entry.leaving = inputs.leaving;
      entry.keys = inputs.keys;
      entry.keyed = 0;
      for (int m = 1; m <= kMostMachines; ++m) {
        if (inputs.keys[static_cast<std::size_t>(m - 1)] != kNoKey) {
          entry.keyed = static_cast<std::uint8_t>(entry.keyed | (1 << (m - 1)));
        }
      }
      ++markedTold_;
    }
    confirmed.count = static_cast<std::uint16_t>(last - stepsTold_);
    send(confirmed);
    stepsTold_ = last;
  }
}

void FollowerFeed::tellDue(const ConfirmedLog& log, const FeedMoments& moments, Instant now,
                           bool all, const std::function<void(const Message&)>& send) {
  // Whatever the host came to know at `moment` is due once the delay has passed since.
  const auto due = [&](std::optional<Instant> moment) {
    return moment && (all || *moment + delay_ <= now);
  };
  if (!titleTold_) {
    if (!log.title() || !due(moments.titleEnded)) return;
    send(*log.title());
    titleTold_ = true;
  }
  for (;;) {
    if (round_ != 0) {
      const ConfirmedLog::Round& round = *log.round(round_);
      long until = round.through;
      if (!all) {
        // A step is due the delay after its moment on the host's beat.
        const Instant first = instantOfWireTime(round.start.startAt);
        const Duration since = now - delay_ - first;
        const long onBeat =
            since < Duration::zero() ? 0 : static_cast<long>(since / kStepLength) + 1;
        until = std::min(until, onBeat);
      }
      tellSteps(round, until, send);
      if (stepsTold_ < round.through) return;
      if (!reportTold_) {
        const auto ended = moments.reportsEnded.find(round_);
        if (!log.waitOver(round_) || ended == moments.reportsEnded.end() || !due(ended->second)) {
          return;
        }
        send(WaitOver{round_});
        reportTold_ = true;
      }
    }
    const ConfirmedLog::Round* next = log.round(round_ + 1);
    if (next == nullptr) return;
    const auto started = moments.roundsStarted.find(round_ + 1);
    if (started == moments.roundsStarted.end() || !due(started->second)) return;
    send(next->start);
    ++round_;
    stepsTold_ = 0;
    markedTold_ = 0;
    reportTold_ = false;
  }
}

bool FollowerFeed::toldAll(const ConfirmedLog& log) const {
  if (!log.title()) return true;
  if (!titleTold_ || round_ != log.latestRound()) return false;
  if (round_ == 0) return true;
  return stepsTold_ >= log.round(round_)->through && (reportTold_ || !log.waitOver(round_));
}

}  // namespace korva
