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
void stepRound(Game& game, NetworkSide& session, RollbackRound& rollback, std::uint32_t round,
               Instant start, AgreedSteps& agreed, NetworkRoundStats& stats) {
  game.clock.sleepUntil(start);
  StepClock beat(start, kStepLength);
  bool stalled = false;
  for (;;) {
    rollback.correct();
    agreed.takeDown(rollback, session, round);
    if (rollback.over()) return;
    const Instant now = game.clock.now();
    session.setLateness(beat.lateness(now));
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
    beat.stepped(now, session.aheadOfSlowest());
    session.setLateness(beat.lateness(now));
    session.keysPlayed();
  }
}

// A round the session ended inside stays in the recording up to its last agreed step, with the
// state there.
void stopRecord(RecordedRound* record, const Game& game, const SeededChance& chance,
                const RollbackRound& rollback, bool started, const AgreedSteps& agreed) {
  if (record == nullptr) return;
  record->finished = false;
  record->steps = agreed.through();
  record->checksum =
      started ? rollback.checksumAfter(agreed.through()) : gameChecksum(game, chance.generator());
}

}  // namespace

void AgreedSteps::takeDown(const RollbackRound& rollback, NetworkSide& session,
                           std::uint32_t round) {
  long agreed = std::min(rollback.confirmed(), rollback.current());
  const auto& ending = rollback.ending();
  if (ending) agreed = std::min(agreed, ending->step + 1);
  for (; through_ < agreed; ++through_) {
    const long step = through_;
    // The state after this step, all its keys known; a step Escape ended has none to compare.
    const bool escaped =
        ending && ending->kind == RoundEnding::Kind::Escape && ending->step == step;
    if (record_ != nullptr) {
      const std::vector<int> released = rollback.ridersReleasedAt(step);
      if (!released.empty()) record_->released.push_back({step, released});
      std::vector<std::string> keys = rollback.keysOfStep(step);
      if (!keys.empty()) {
        std::optional<std::uint32_t> check;
        if (!escaped) check = static_cast<std::uint32_t>(rollback.checksumAfter(step + 1));
        record_->keyed.push_back({step, std::move(keys), check});
      }
    }
    if (!escaped && (step + 1) % kCheckEvery == 0) {
      session.submitCheck(Check{round, static_cast<std::uint32_t>(step + 1), false,
                                rollback.checksumAfter(step + 1)});
    }
  }
}

RoundEnding playNetworkRound(Game& game, SeededChance& chance, NetworkSide& session,
                             RollbackRound& rollback, std::uint32_t round, RecordedRound* record,
                             NetworkRoundStats& stats) {
  setUpRound(game);
  AgreedSteps agreed(record);
  bool started = false;
  try {
    session.readyForRound(round);
    while (!session.roundStart(round)) game.clock.sleepUntil(game.clock.now() + kLookAgain);
    rollback.start(game, chance, *session.roundMachines(round), session.localMachine());
    started = true;
    session.beginRound(round, rollback);
    stepRound(game, session, rollback, round, *session.roundStart(round), agreed, stats);
  } catch (const NetworkBrokeOff&) {
    stopRecord(record, game, chance, rollback, started, agreed);
    throw;
  } catch (const ProgramExit&) {
    stopRecord(record, game, chance, rollback, started, agreed);
    throw;
  }

  const RoundEnding ending = *rollback.ending();
  const auto lastRound = session.agreed() ? session.agreed()->lastRound : 0;
  if (ending.kind == RoundEnding::Kind::Escape || round == lastRound) session.windDown();
  stats.steps = game.round.steps;
  stats.rollback = rollback.stats();
  if (ending.kind == RoundEnding::Kind::RoundOver) {
    game.session.roundWinner = settleRound(game.display.frame, game.round);
    countUpBonus(game, game.session.roundWinner);
    session.submitCheck(Check{round, static_cast<std::uint32_t>(game.round.steps), true,
                              gameChecksum(game, chance.generator())});
  }
  if (record != nullptr) {
    record->finished = ending.kind == RoundEnding::Kind::RoundOver;
    record->steps = game.round.steps;
    record->checksum = gameChecksum(game, chance.generator());
  }
  return ending;
}

}  // namespace korva
