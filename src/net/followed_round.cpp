// The followed round, and the opening every network round shares.
#include "net/followed_round.h"

#include "net/network_side.h"
#include "platform/program_control.h"
#include "round/round.h"
#include "round/settlement.h"

namespace korva {

// ---- the opening ----------------------------------------------------------------------------

RoundOpening::RoundOpening(Game& game, const SeededChance& chance, Recorder* recorder,
                           const ConfirmedLog& log, std::uint32_t number, Clock& waits)
    : game_(game),
      chance_(chance),
      recorder_(recorder),
      log_(log),
      number_(number),
      waits_(waits) {}

Start RoundOpening::open(const std::function<void()>& ready) {
  begun_ = {0, gameChecksum(game_, chance_.generator()), game_.session.score};
  bool arenaDrawn = false;
  try {
    setUpRound(game_);
    arenaDrawn = true;
    if (ready) ready();
    while (log_.round(number_) == nullptr) waits_.sleepUntil(waits_.now() + kFollowerLook);
    return log_.round(number_)->start;
  } catch (const NetworkBrokeOff&) {
    stop(arenaDrawn);
    throw;
  } catch (const ProgramExit&) {
    stop(arenaDrawn);
    throw;
  }
}

void RoundOpening::stop(bool arenaDrawn) {
  if (!arenaDrawn) {
    stopped_ = begun_;
    if (recorder_ != nullptr) recorder_->roundStoppedInArena();
    return;
  }
  stopped_ = RoundStopped{0, gameChecksum(game_, chance_.generator()), game_.session.score};
  if (recorder_ != nullptr) recorder_->roundStopped(0, stopped_->checksum);
}

// ---- the followed round ---------------------------------------------------------------------

FollowedRound::FollowedRound(Follower& follower, std::uint32_t number)
    : follower_(follower), number_(number) {}

std::uint64_t FollowedRound::checksumNow() const {
  return gameChecksum(follower_.game, follower_.chance.generator());
}

RoundEnding FollowedRound::playFromStart() {
  if (follower_.recorder != nullptr) follower_.recorder->progress().stepsBegun = true;
  try {
    while (!ending_) stepWhenDue();
    afterLastStep_ = checksumNow();
    scoreAfterLastStep_ = follower_.game.session.score;
    stage_ = Stage::Settling;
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
  stats_.steps = game.round.steps;
  if (ending.kind == RoundEnding::Kind::RoundOver) {
    game.session.roundWinner = settleRound(game.display.frame, game.round);
    countUpBonus(game, game.session.roundWinner);
    if (follower_.checks) {
      follower_.checks(Check{.round = number_,
                             .steps = static_cast<std::uint32_t>(game.round.steps),
                             .final = true,
                             .checksum = checksumNow()});
    }
  }
  return ending;
}

void FollowedRound::stop() {
  Recorder* recorder = follower_.recorder;
  const Game& game = follower_.game;
  if (stage_ == Stage::Settling && ending_->kind == RoundEnding::Kind::RoundOver) {
    stats_.stopped = RoundStopped{game.round.steps, afterLastStep_, scoreAfterLastStep_};
    if (recorder != nullptr) recorder->roundStoppedSettling(game.round.steps, afterLastStep_);
    return;
  }
  stats_.stopped = RoundStopped{played_, checksumNow(), game.session.score};
  if (recorder != nullptr) recorder->roundStopped(played_, stats_.stopped->checksum);
}

}  // namespace korva
