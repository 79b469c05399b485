// Where a replay can stand, and the player's moves between those places. A place is a round's
// step: the picture after that many of its steps, numbered over the whole recording from 0 (the
// first round's start) to the last round's last step, a step a place, so a second of play is a
// hundred places whichever rounds it crosses.
#pragma once

#include <cstddef>
#include <vector>

#include "replay/recording.h"

namespace korva {

struct ReplayPlace {
  long round = 1;  // from 1
  long step = 0;   // the round's steps played: 0 at its start, up to its last
  friend bool operator==(const ReplayPlace&, const ReplayPlace&) = default;
};

class ReplayTimeline {
 public:
  // How far Left and Right go, in places: five seconds of steps.
  static constexpr long kSkip = 500;
  // Within this much of a round's start, a round back goes to the round before: a second.
  static constexpr long kJustBegun = 100;

  explicit ReplayTimeline(const Recording& recording);

  // No places at all: a recording that ended at the title, or before its first round's first
  // step.
  bool empty() const { return rounds_.empty(); }
  // The number of places; the last is one less.
  long length() const;
  long last() const { return length() - 1; }
  // Rounds that have places: those with steps to watch, which are all but a last round the
  // session ended in while its arena went up.
  long rounds() const { return static_cast<long>(rounds_.size()); }
  // The first place of a round, and its steps (its last place's step).
  long roundStart(long round) const;
  long roundSteps(long round) const;

  // A place's number, and the place of a number (held to the first and the last place).
  long number(ReplayPlace place) const;
  ReplayPlace place(long number) const;

  // The player's moves, each from a place's number to another's, held to the recording.
  long skipBack(long from) const;
  long skipForward(long from) const;
  // To the round's start, or (just after it) to the one before's.
  long roundBack(long from) const;
  // To the next round's start, or at the last round to its last place.
  long roundForward(long from) const;

 private:
  long held(long number) const;

  struct Round {
    long start;
    long steps;
  };
  std::vector<Round> rounds_;
};

}  // namespace korva
