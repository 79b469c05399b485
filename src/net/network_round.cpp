// The network round's loop.
#include "net/network_round.h"

#include <algorithm>

#include "net/key_code.h"
#include "net/step_clock.h"
#include "platform/program_control.h"
#include "replay/recorder.h"
#include "round/round.h"
#include "round/settlement.h"

namespace korva {
namespace {

// How long a machine that may not step yet waits before it looks again.
constexpr Duration kLookAgain = std::chrono::milliseconds{2};

// The steps from the first to the last, on the beat.
void stepRound(Game& game, NetworkSide& side, RollbackRound& rollback, std::uint32_t round,
               Instant start, AgreedSteps& agreed, NetworkRoundStats& stats) {
  game.clock.sleepUntil(start);
  StepClock beat(start, kStepLength);
  bool stalled = false;
  for (;;) {
    rollback.correct();
    agreed.takeDown(rollback, side, round);
    if (rollback.over()) return;
    const Instant now = game.clock.now();
    side.setLateness(beat.lateness(now));
    if (now < beat.nextStep()) {
      game.clock.sleepUntil(beat.nextStep());
      continue;
    }
    if (!rollback.canAdvance()) {
      // At the window's edge, or at an ending not yet sure: wait for the others' keys.
      if (!stalled && !rollback.ending()) ++stats.stalls;
      stalled = true;
      game.clock.sleepUntil(game.clock.now() + kLookAgain);
      continue;
    }
    stalled = false;
    if (rollback.current() == 0) stats.firstStep = now;
    // One poll a step, as on one machine; a key that does nothing in a round is no key.
    const bool poll = rollback.needsLocalKey();
    rollback.advance(poll ? roundKeyCode(game.keyboard.pollKey()) : kNoKey);
    beat.stepped(now, side.aheadOfSlowest());
    side.setLateness(beat.lateness(now));
    side.keysPlayed();
  }
}

// How far a round had come when the game ended inside it.
enum class RoundStage { SettingUp, WaitingForStart, Playing, Settling };

// A round the game ended inside stays where a replay of the recording reaches it exactly: up to
// its last agreed step, with the state there; one ended while its arena was drawn, with the
// state it began from; one ended in its bonus count, after its last step with the state then.
struct RoundBegun {
  std::uint64_t checksum = 0;
  RiderTable<std::int32_t> score{};
};
RoundBegun stateOf(const Game& game) {
  return {game.play.checksum(), game.play.session.score};
}

void stopRound(Recorder* recorder, Game& game, RollbackRound& rollback, RoundStage stage,
               const AgreedSteps& agreed, const RoundBegun& begun, const RoundBegun& afterLastStep,
               NetworkRoundStats& stats) {
  const bool settling = stage == RoundStage::Settling && rollback.ending() &&
                        rollback.ending()->kind == RoundEnding::Kind::RoundOver;
  if (stage == RoundStage::Playing || (stage == RoundStage::Settling && !settling)) {
    rollback.takeBackTo(agreed.through());
  }
  RoundStopped stopped;
  switch (stage) {
    case RoundStage::SettingUp:
      stopped = {0, begun.checksum, begun.score};
      if (recorder != nullptr) recorder->roundStoppedInArena();
      break;
    case RoundStage::WaitingForStart:
    case RoundStage::Playing:
    case RoundStage::Settling:
      if (settling) {
        stopped = {game.play.round.steps, afterLastStep.checksum, afterLastStep.score};
        if (recorder != nullptr) recorder->roundStoppedSettling(stopped.steps, stopped.checksum);
      } else {
        const RoundBegun now = stateOf(game);
        stopped = {agreed.through(), now.checksum, now.score};
        if (recorder != nullptr) recorder->roundStopped(stopped.steps, stopped.checksum);
      }
      break;
  }
  stats.stopped = stopped;
}

// The steps agreed through their ending: the round's end is settled here and checked with the
// others, or Escape ends the game.
RoundEnding settle(Game& game, NetworkSide& side, const RollbackRound& rollback,
                   std::uint32_t round, NetworkRoundStats& stats) {
  const RoundEnding ending = *rollback.ending();
  const auto lastRound = side.agreed() ? side.agreed()->lastRound : 0;
  if (ending.kind == RoundEnding::Kind::Escape || round == lastRound) side.windDown();
  stats.steps = game.play.round.steps;
  stats.rollback = rollback.stats();
  if (ending.kind == RoundEnding::Kind::RoundOver) {
    settleRoundWithBonus(game);
    side.submitCheck(Check{.round = round,
                           .steps = static_cast<std::uint32_t>(game.play.round.steps),
                           .final = true,
                           .checksum = game.play.checksum()});
  }
  return ending;
}

}  // namespace

void AgreedSteps::takeDown(const RollbackRound& rollback, NetworkSide& side, std::uint32_t round) {
  long agreed = std::min(rollback.confirmed(), rollback.current());
  const auto& ending = rollback.ending();
  if (ending) agreed = std::min(agreed, ending->step + 1);
  for (; through_ < agreed; ++through_) {
    const long step = through_;
    // The state after this step, all its keys known; a step Escape ended has none to compare.
    const bool escaped =
        ending && ending->kind == RoundEnding::Kind::Escape && ending->step == step;
    if (recorder_ != nullptr) {
      const std::vector<int> released = rollback.ridersReleasedAt(step);
      if (!released.empty()) recorder_->ridersReleased({step, released});
      std::vector<std::string> keys = rollback.keysOfStep(step);
      if (!keys.empty()) {
        std::optional<std::uint32_t> check;
        if (!escaped) check = static_cast<std::uint32_t>(rollback.checksumAfter(step + 1));
        recorder_->stepKeyed({step, std::move(keys), check});
      }
    }
    if (!escaped && (step + 1) % kCheckEvery == 0) {
      side.submitCheck(Check{.round = round,
                             .steps = static_cast<std::uint32_t>(step + 1),
                             .final = false,
                             .checksum = rollback.checksumAfter(step + 1)});
    }
  }
}

RoundEnding playNetworkRound(Game& game, NetworkSide& side, RollbackRound& rollback,
                             std::uint32_t round, Recorder* recorder, NetworkRoundStats& stats) {
  AgreedSteps agreed(recorder);
  RoundStage stage = RoundStage::SettingUp;
  const RoundBegun begun = stateOf(game);
  RoundBegun afterLastStep;
  try {
    setUpRound(game);
    stage = RoundStage::WaitingForStart;
    side.readyForRound(round);
    while (!side.roundStart(round)) game.clock.sleepUntil(game.clock.now() + kLookAgain);
    rollback.start(game, *side.roundMachines(round), side.localMachine());
    stage = RoundStage::Playing;
    if (recorder != nullptr) recorder->progress().stepsBegun = true;
    side.beginRound(round, rollback);
    stepRound(game, side, rollback, round, *side.roundStart(round), agreed, stats);
    // A session that ends in the bonus count stands after the round's last step.
    afterLastStep = stateOf(game);
    stage = RoundStage::Settling;
    return settle(game, side, rollback, round, stats);
  } catch (const NetworkBrokeOff&) {
    stopRound(recorder, game, rollback, stage, agreed, begun, afterLastStep, stats);
    throw;
  } catch (const ProgramExit&) {
    stopRound(recorder, game, rollback, stage, agreed, begun, afterLastStep, stats);
    throw;
  }
}

}  // namespace korva
