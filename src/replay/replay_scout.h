// A replay played ahead of the one a player watches, on a state of its own: at full speed, in
// slices the viewer gives it while it waits, checking the recording as a headless replay does
// (each round's line told, where it parts from its file found) and keeping the captures the
// viewer seeks with, so that any place it has passed is a restore and a few steps away.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "core/digit_glyphs.h"
#include "platform/clock.h"
#include "replay/recording.h"
#include "replay/replay_captures.h"
#include "replay/replay_timeline.h"
#include "replay/session_runs.h"

namespace korva {

class ReplayScout {
 public:
  // Plays `recording` (whose places are `timeline`) with the digits `digits`, keeping its
  // captures in `captures` and telling each round's line to `lines`.
  ReplayScout(const Recording& recording, const ReplayTimeline& timeline, const DigitCells& digits,
              ReplayCaptures& captures, RoundLineSink lines);
  ~ReplayScout();
  ReplayScout(const ReplayScout&) = delete;
  ReplayScout& operator=(const ReplayScout&) = delete;

  // Plays on until `clock` says `until` has come (it stops between steps, or after a round's
  // flash, report and next arena, which go as one) or the recording ends.
  void playUntil(Clock& clock, Instant until);
  // Plays on until it has passed place `at` (or the recording ends, or parts from its file).
  void playPast(long at);
  // Plays to the end.
  void finish() { playPast(timeline_.length()); }

  bool finished() const { return outcome_.has_value(); }
  // Every place up to this one has been played and checked, and captured as kSpacing says.
  long frontier() const { return frontier_; }
  // Once finished: the replay's end as a headless replay ends it.
  const std::optional<ReplayOutcome>& outcome() const { return outcome_; }
  // The winner of each round played out so far (kNoRider for a draw), in order.
  const std::vector<int>& winners() const { return winners_; }

 private:
  class Run;
  // Plays until `stop` says so at a step's start, or to the end.
  template <typename Stop>
  void playWhile(Stop&& stop);

  const ReplayTimeline& timeline_;
  std::unique_ptr<Run> run_;
  long frontier_ = 0;
  std::vector<int> winners_;
  std::optional<ReplayOutcome> outcome_;
};

}  // namespace korva
