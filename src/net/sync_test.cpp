// Playing steps rolling back, for the sync test and its mode.
#include "net/sync_test.h"

#include <cassert>
#include <exception>
#include <ostream>
#include <sstream>

#include "net/random_keys.h"
#include "platform/program_control.h"
#include "replay/session_runs.h"
#include "round/settlement.h"

namespace korva {
namespace {

// A slot is used again in turn, so the state saved before a step can be loaded until the save
// kSnapshotCount steps later overwrites it.
int placeOf(long step) {
  return static_cast<int>(step % kSnapshotCount);
}

std::string hex(std::uint64_t value) {
  std::ostringstream text;
  text << std::hex << value;
  return text.str();
}

}  // namespace

RollingBack::RollingBack(RollbackGame& game, long distance) : game_(game), distance_(distance) {
  assert(distance >= 1 && distance <= kMostRollbackWindow);
}

StepResult RollingBack::play(const StepInputs& inputs) {
  const long step = steps();
  game_.save(placeOf(step));
  const StepResult result = game_.advance(inputs);
  inputs_.push_back(inputs);
  checksums_.push_back(game_.liveChecksum());
  if ((step + 1) % distance_ == 0) rollBack(step + 1 - distance_);
  return result;
}

void RollingBack::finish() {
  const long played = steps() % distance_;
  if (played != 0) rollBack(steps() - played);
}

void RollingBack::rollBack(long from) {
  if (parted_) return;
  ++rollbacks_;
  game_.load(placeOf(from));
  for (long step = from; step < steps(); ++step) {
    // Saved again before each step, as a rollback does every time it plays one.
    game_.save(placeOf(step));
    game_.advance(inputs_[static_cast<std::size_t>(step)]);
    const std::uint64_t now = game_.liveChecksum();
    const std::uint64_t then = checksums_[static_cast<std::size_t>(step)];
    if (now != then) {
      parted_ = SyncBreak{step, then, now};
      return;
    }
  }
}

std::vector<std::uint64_t> playStraight(RollbackGame& game, const InputsOfStep& inputs,
                                        long steps) {
  std::vector<std::uint64_t> checksums;
  checksums.reserve(static_cast<std::size_t>(steps));
  for (long step = 0; step < steps; ++step) {
    game.advance(inputs(step));
    checksums.push_back(game.liveChecksum());
  }
  return checksums;
}

std::optional<SyncBreak> playRollingBack(RollbackGame& game, const InputsOfStep& inputs,
                                         const std::vector<std::uint64_t>& straight,
                                         long distance) {
  RollingBack rolling(game, distance);
  for (long step = 0; step < static_cast<long>(straight.size()); ++step) {
    rolling.play(inputs(step));
    const std::uint64_t first = rolling.checksums().back();
    const std::uint64_t then = straight[static_cast<std::size_t>(step)];
    // The first play parting from the straight one is found first, whatever came after it.
    if (first != then) return SyncBreak{step, then, first};
    if (rolling.parted()) return rolling.parted();
  }
  rolling.finish();
  return rolling.parted();
}

SyncTestSteps::SyncTestSteps(SessionSteps& inner, Keyboard& keys, long distance)
    : ForwardingSteps(inner), keys_(keys), distance_(distance) {}

SessionStepResult SyncTestSteps::playRound(Game& game) {
  ++round_;
  setUpRound(game);
  RoundRollbackGame round;
  round.bind(game);
  RollingBack rolling(round, distance_);
  StepOutcome outcome = StepOutcome::RoundGoesOn;
  while (outcome == StepOutcome::RoundGoesOn && !rolling.parted()) {
    // One poll a step, as any round polls; a key that does nothing in a round is no key.
    StepInputs inputs;
    inputs.keys[0] = roundKeyCode(roundKeyFor(keys_.pollKey()));
    outcome = rolling.play(inputs).outcome;
  }
  rolling.finish();
  steps_ += rolling.steps();
  rollbacks_ += rolling.rollbacks();
  if (outcome == StepOutcome::EscapePressed && !rolling.parted()) return SessionEnding{0, {}};
  if (const auto& parted = rolling.parted()) {
    return SessionEnding{1, "the sync test parted in round " + std::to_string(round_) +
                                " after step " + std::to_string(parted->step) +
                                ": its checksum was " + hex(parted->straight) +
                                ", played again after a rollback " + hex(parted->rolledBack)};
  }
  settleRoundWithBonus(game);
  return kSessionGoesOn;
}

int runSyncTest(const MachineFactory& open, const SyncTestRun& run, std::ostream& lines,
                std::ostream& errors) {
  try {
    PlayState play;
    const auto machine = open(Pace::AsFastAsItCan, play.display);
    SeededChance chance(play.generator, run.seed);
    Game game{.play = play,
              .keyboard = machine->keyboard(),
              .tones = machine->tones(),
              .chance = chance,
              .clock = machine->clock(),
              .presentation = machine->presentation(),
              .glyphFolders = run.glyphFolders};
    IdleKeys nobody;
    std::optional<RandomKeys> random;
    if (run.randomKeys) random.emplace(*run.randomKeys);
    Keyboard& keys = random ? static_cast<Keyboard&>(*random) : nobody;
    GameSteps base;
    SyncTestSteps steps(base, keys, run.distance);
    const auto line = [&lines](const std::string& text) { lines << text << '\n'; };
    const SessionEnding ending = runRecordedSteps(game, chance, steps, nullptr, line, run.rounds);
    machine->leave();
    if (ending.status != 0) {
      lines.flush();
      errors << "korva: " << ending.message << '\n';
      return ending.status;
    }
    lines << "sync test: " << steps.steps() << " steps rolled back every " << run.distance << " in "
          << run.rounds << (run.rounds == 1 ? " round, " : " rounds, ") << steps.rollbacks()
          << " rollbacks, every checksum agreed\n";
    lines.flush();
    return 0;
  } catch (const ProgramExit& exit) {
    lines.flush();
    return exit.status;
  } catch (const std::exception& error) {
    errors << "korva: " << error.what() << '\n';
    return 1;
  }
}

}  // namespace korva
