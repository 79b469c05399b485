// What the host tells one machine that follows the session (a watcher, or a machine that came
// late and waits for a place): the confirmed log from the session's start, in its order (the
// title's end, each round's start, its confirmed steps, its report's end), as the log grows. A
// watcher is told each thing the watch delay after the host came to know it, and each step
// the delay after its moment on the host's beat, so that nobody watching sees the game sooner.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "net/confirmed_log.h"
#include "net/wire.h"
#include "platform/clock.h"

namespace korva {

// When the host came to know what the log holds, on its clock.
struct FeedMoments {
  std::optional<Instant> titleEnded;
  std::map<std::uint32_t, Instant> roundsStarted;  // when each round's start was told
  std::map<std::uint32_t, Instant> reportsEnded;   // when the report after each round ended
};

class FollowerFeed {
 public:
  explicit FollowerFeed(Duration delay) : delay_(delay) {}

  Duration delay() const { return delay_; }
  // Tells `send` every message now due, in the log's order: what the log holds that the host
  // came to know at least the delay before `now`, or everything it holds when `all` (the
  // session is over: nothing is left to keep back).
  void tellDue(const ConfirmedLog& log, const FeedMoments& moments, Instant now, bool all,
               const std::function<void(const Message&)>& send);
  // Whether everything the log holds has been told.
  bool toldAll(const ConfirmedLog& log) const;
  // The latest round whose start has been told.
  std::uint32_t roundTold() const { return round_; }

 private:
  // The steps of the round under way due now, in messages of at most kMostConfirmedSteps and
  // kMostConfirmedEntries.
  void tellSteps(const ConfirmedLog::Round& round, long until,
                 const std::function<void(const Message&)>& send);

  Duration delay_;
  bool titleTold_ = false;
  std::uint32_t round_ = 0;  // the latest round whose start was told
  long stepsTold_ = 0;       // of that round
  std::size_t markedTold_ = 0;
  bool reportTold_ = false;  // the report after that round
};

}  // namespace korva
