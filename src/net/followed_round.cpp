// The followed round, and the opening every network round shares.
#include "net/followed_round.h"

#include "net/network_side.h"
#include "platform/program_control.h"
#include "round/round.h"
#include "round/settlement.h"

namespace korva {

// ---- the opening ----------------------------------------------------------------------------

RoundOpening::RoundOpening(Game& game, RoundStanding& standing, Recorder* recorder,
                           const ConfirmedLog& log, std::uint32_t number, Clock& waits)
    : game_(game),
      standing_(standing),
      recorder_(recorder),
      log_(log),
      number_(number),
      waits_(waits) {}

Start RoundOpening::open(const std::function<void()>& ready) {
  standing_.begins(game_.play);
  try {
    setUpRound(game_);
    // From here a stop stands in the steps, none of them played yet.
    standing_.stepsBegin();
    if (ready) ready();
    while (log_.round(number_) == nullptr) waits_.sleepUntil(waits_.now() + kFollowerLook);
    return log_.round(number_)->start;
  } catch (const NetworkBrokeOff&) {
    stop();
    throw;
  } catch (const ProgramExit&) {
    stop();
    throw;
  }
}

void RoundOpening::stop() {
  stopped_ = standing_.stopped(0, game_.play);
  if (recorder_ != nullptr) recorder_->roundStopped(*stopped_);
}

// ---- the followed round ---------------------------------------------------------------------

FollowedRound::FollowedRound(Follower& follower, std::uint32_t number, RoundStanding& standing)
    : follower_(follower), number_(number), standing_(standing) {}

std::uint64_t FollowedRound::checksumNow() const {
  return follower_.game.play.checksum();
}

RoundEnding FollowedRound::playFromStart() {
  try {
    while (!ending_) stepWhenDue();
    if (ending_->kind == RoundEnding::Kind::RoundOver) standing_.settles(follower_.game.play);
    return settle(*ending_);
  } catch (const NetworkBrokeOff&) {
    stop();
    throw;
  } catch (const ProgramExit&) {
    stop();
    throw;
  }
}

bool FollowedRound::stepWhenDue() {
  Clock& clock = follower_.waits;
  const ConfirmedLog::Round& round = *follower_.log.round(number_);
  if (played_ >= round.through) {
    if (!waiting_) ++stats_.stalls;
    waiting_ = true;
    clock.sleepUntil(clock.now() + kFollowerLook);
    return false;
  }
  if (follower_.showAt) {
    const std::optional<Instant> at = follower_.showAt(round.start, played_);
    if (at && clock.now() < *at) {
      clock.sleepUntil(*at);
      return false;
    }
  }
  waiting_ = false;
  const long step = played_;
  const StepInputs inputs = follower_.log.inputsAt(number_, step);
  if (step == 0) stats_.firstStep = clock.now();
  Game& game = follower_.game;
  const StepResult result = playStepInputs(game, inputs);
  played_ = step + 1;
  const bool escaped = result.outcome == StepOutcome::EscapePressed;
  if (Recorder* recorder = follower_.recorder) {
    std::vector<int> released;
    for (int rider = 1; rider <= kRiderCount; ++rider) {
      if (result.returnedToPilot[rider]) released.push_back(rider);
    }
    if (!released.empty()) recorder->ridersReleased({step, std::move(released)});
    std::vector<std::string> keys = appliedKeys(inputs);
    if (!keys.empty()) {
      std::optional<std::uint32_t> check;
      if (!escaped) check = static_cast<std::uint32_t>(checksumNow());
      recorder->stepKeyed({step, std::move(keys), check});
    }
  }
  if (!escaped && played_ % kCheckEvery == 0 && follower_.checks) {
    follower_.checks(Check{.round = number_,
                           .steps = static_cast<std::uint32_t>(played_),
                           .final = false,
                           .checksum = checksumNow()});
  }
  if (result.outcome == StepOutcome::RoundOver) {
    ending_ = RoundEnding{RoundEnding::Kind::RoundOver, step, 0};
  } else if (escaped) {
    int machine = 0;
    for (int m = 1; m <= kMostMachines && machine == 0; ++m) {
      if (inputs.keys[static_cast<std::size_t>(m - 1)] == kEscapeCode) machine = m;
    }
    ending_ = RoundEnding{RoundEnding::Kind::Escape, step, machine};
  }
  return true;
}

RoundEnding FollowedRound::settle(const RoundEnding& ending) {
  Game& game = follower_.game;
  stats_.steps = game.play.round.steps;
  if (ending.kind == RoundEnding::Kind::RoundOver) {
    settleRoundWithBonus(game);
    if (follower_.checks) {
      follower_.checks(Check{.round = number_,
                             .steps = static_cast<std::uint32_t>(game.play.round.steps),
                             .final = true,
                             .checksum = checksumNow()});
    }
  }
  return ending;
}

void FollowedRound::stop() {
  stats_.stopped = standing_.stopped(played_, follower_.game.play);
  if (follower_.recorder != nullptr) follower_.recorder->roundStopped(*stats_.stopped);
}

}  // namespace korva
