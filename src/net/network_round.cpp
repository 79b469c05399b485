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
// Within this many steps of its window's edge a machine eases its beat as one ahead of the
// others does, the more the nearer it comes: it slows a little rather than stop.
constexpr long kEaseRoom = 10;

// How far ahead the machine counts itself for the easing of its beat: the most of how far it is
// ahead of the slowest other machine and how near it plays to its window's edge.
Duration leadForEasing(const RollbackRound& rollback, Duration aheadOfSlowest) {
  const long room = rollback.pace().window - (rollback.current() - rollback.confirmed());
  if (room >= kEaseRoom) return aheadOfSlowest;
  const Duration nearEdge = StepClock::kEaseSpan * std::max(0L, kEaseRoom - room) / kEaseRoom;
  return std::max(aheadOfSlowest, nearEdge);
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

NetworkRound::NetworkRound(SessionOnMachine& machine, RollbackRound& rollback, std::uint32_t number,
                           RoundStanding& standing)
    : machine_(machine),
      rollback_(rollback),
      number_(number),
      standing_(standing),
      agreed_(machine.recorder) {}

RoundEnding NetworkRound::playFromStart() {
  Game& game = machine_.game;
  NetworkSide& side = machine_.side;
  try {
    rollback_.start(game, *side.roundMachines(number_), side.localMachine(),
                    side.roundPace(number_));
    side.beginRound(number_, rollback_);
    stepThrough(*side.roundStart(number_));
    if (rollback_.ending()->kind == RoundEnding::Kind::RoundOver) standing_.settles(game.play);
    return settle();
  } catch (const NetworkBrokeOff&) {
    stop();
    throw;
  } catch (const ProgramExit&) {
    stop();
    throw;
  }
}

void NetworkRound::stepThrough(Instant start) {
  Game& game = machine_.game;
  NetworkSide& side = machine_.side;
  game.clock.sleepUntil(start);
  StepClock beat(start, kStepLength);
  bool stalled = false;
  for (;;) {
    rollback_.correct();
    agreed_.takeDown(rollback_, side, number_);
    if (rollback_.over()) return;
    const Instant now = game.clock.now();
    side.setLateness(beat.lateness(now));
    if (now < beat.nextStep()) {
      game.clock.sleepUntil(beat.nextStep());
      continue;
    }
    if (!rollback_.canAdvance()) {
      // At the window's edge, or at an ending not yet sure: wait for the others' keys.
      if (!stalled && !rollback_.ending()) ++stats_.stalls;
      stalled = true;
      game.clock.sleepUntil(game.clock.now() + kLookAgain);
      continue;
    }
    stalled = false;
    if (rollback_.current() == 0) stats_.firstStep = now;
    stats_.lastStep = now;
    // One poll a step, as on one machine; a key that does nothing in a round is no key.
    const bool poll = rollback_.needsLocalKey();
    rollback_.advance(poll ? roundKeyCode(roundKeyFor(game.keyboard.pollKey())) : kNoKey);
    beat.stepped(now, leadForEasing(rollback_, side.aheadOfSlowest()));
    side.setLateness(beat.lateness(now));
    side.keysPlayed();
  }
}

RoundEnding NetworkRound::settle() {
  Game& game = machine_.game;
  NetworkSide& side = machine_.side;
  const RoundEnding ending = *rollback_.ending();
  const auto lastRound = side.agreed() ? side.agreed()->lastRound : 0;
  if (ending.kind == RoundEnding::Kind::Escape || number_ == lastRound) side.windDown();
  stats_.steps = game.play.round.steps;
  stats_.rollback = rollback_.stats();
  stats_.pace = rollback_.pace();
  if (ending.kind == RoundEnding::Kind::RoundOver) {
    settleRoundWithBonus(game);
    side.submitCheck(Check{.round = number_,
                           .steps = static_cast<std::uint32_t>(game.play.round.steps),
                           .final = true,
                           .checksum = game.play.checksum()});
  }
  return ending;
}

// A round the game ended inside stays where a replay of the recording reaches it exactly, as
// its standing says: in its steps, at the last one agreed (the steps after it, which the others
// never played, are taken back), or in its bonus count.
void NetworkRound::stop() {
  if (!standing_.settling()) rollback_.takeBackTo(agreed_.through());
  stats_.stopped = standing_.stopped(agreed_.through(), machine_.game.play);
  if (machine_.recorder != nullptr) machine_.recorder->roundStopped(*stats_.stopped);
}

}  // namespace korva
