// The stages of a round under way, and where a stop leaves it.
#include "replay/round_standing.h"

namespace korva {

void RoundStanding::begins(const PlayState& play) {
  stage_ = Stage::ArenaDrawing;
  begun_ = {RoundStop::ArenaDrawing, 0, play.checksum(), play.session.score};
}

void RoundStanding::stepsBegin() {
  stage_ = Stage::Steps;
}

void RoundStanding::settles(const PlayState& play) {
  stage_ = Stage::Settling;
  settled_ = {RoundStop::Settlement, play.round.steps, play.checksum(), play.session.score};
}

StoppedRound RoundStanding::stopped(long steps, const PlayState& play) const {
  switch (stage_) {
    case Stage::ArenaDrawing:
      return begun_;
    case Stage::Settling:
      return settled_;
    case Stage::Steps:
      break;
  }
  return {RoundStop::InSteps, steps, play.checksum(), play.session.score};
}

}  // namespace korva
