// Where a round under way stands, told as it goes by whoever plays it, so that a round the
// session ends inside is recorded at a point a replay reaches exactly, whatever the clock did:
// the plain round and the network round tell it the same stages, and it alone says where each
// leaves a stop.
#pragma once

#include <cstdint>

#include "core/play_state.h"
#include "replay/recording.h"

namespace korva {

// A round the session ended inside, as its recording keeps it and a replay reaches it.
struct StoppedRound {
  RoundStop where = RoundStop::InSteps;
  long steps = 0;
  std::uint64_t checksum = 0;
  RiderTable<std::int32_t> score{};  // the scores there, for the round's line
};

class RoundStanding {
 public:
  // The round begins from `play`, before anything of it is drawn.
  void begins(const PlayState& play);
  // Its arena is up and its steps are under way: a stop from now stands in its steps.
  void stepsBegin();
  // Its last step is played and its settlement begins from `play`: a stop from now stands after
  // that step, since how far the bonus count got depends on the clock.
  void settles(const PlayState& play);
  bool settling() const { return stage_ == Stage::Settling; }

  // Where a stop leaves the round now, after `steps` steps with the live state `play`: while
  // its arena goes up, with the state it began from (how far the drawing got depends on the
  // clock); in its steps, with the state there; in its settlement, as it began.
  StoppedRound stopped(long steps, const PlayState& play) const;

 private:
  enum class Stage { ArenaDrawing, Steps, Settling };
  Stage stage_ = Stage::ArenaDrawing;
  StoppedRound begun_;
  StoppedRound settled_;
};

}  // namespace korva
