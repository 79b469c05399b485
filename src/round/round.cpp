// The round: set-up, the paced step loop, the steering keys and Escape.
#include "round/round.h"

#include "platform/step_pacer.h"
#include "render/arena.h"
#include "render/score_readout.h"
#include "round/rider_step.h"
#include "round/settlement.h"

namespace korva {
namespace {

struct StartPlace {
  int x;
  int y;
  Heading heading;
};

// Ten units in from two edges, each rider setting off along the nearer edge toward the next
// rider's corner. Start points are never drawn.
// Entry p - 1 is rider p's.
constexpr std::array<StartPlace, kRiderCount> kStartPlaces{{
    {10, 10, Heading::Down},
    {310, 10, Heading::Right},
    {310, 310, Heading::Up},
    {10, 310, Heading::Left},
}};

// Three riders out leaves at most one in play.
constexpr int kEliminationsToEndRound = 3;

const SteeringKey* steeringKeyOf(std::string_view key) {
  for (const SteeringKey& entry : SteeringKeyTable) {
    if (key == entry.text) return &entry;
  }
  return nullptr;
}

// The rest of a step, once its keys are applied: riders 1..4 in order, then the readouts.
StepOutcome moveRiders(Game& game) {
  Framebuffer& screen = game.play.display.frame;
  RiderTable<bool> moved{};
  for (int p = 1; p <= kRiderCount; ++p) {
    Rider& rider = game.play.round.riders[p];
    if (rider.fadeCount != 0) {
      fadeWall(screen, rider, p);
      continue;
    }
    bookRiderMove(game.play.session, game.play.round, p, stepRider(screen, game.chance, rider, p));
    moved[p] = true;
  }
  ++game.play.round.steps;
  // The readouts lie clear of the arena, so drawing them after all four turns shows the same
  // picture as drawing each after its rider's move.
  for (int p = 1; p <= kRiderCount; ++p) {
    if (moved[p]) {
      redrawNumber(screen, game.digits, kScoreReadoutX, scoreReadoutY(p),
                   game.play.session.score[p], game.play.round.readoutsShown[p]);
    }
  }
  // Only after all four have moved: two riders out in the last step leave no survivor.
  return roundIsOver(game.play.round) ? StepOutcome::RoundOver : StepOutcome::RoundGoesOn;
}

}  // namespace

void setUpRound(Game& game) {
  // The display is already in this mode, so neither the screen nor the palette changes.
  game.play.display.setMode(DisplayMode::Graphics640x480);
  game.play.round.eliminatedCount = 0;
  game.play.round.steps = 0;
  game.play.round.steeredBy = {};
  game.play.round.readoutsShown = {};
  drawArena(game.play.display, game.tones);
  for (int p = 1; p <= kRiderCount; ++p) {
    const StartPlace& start = kStartPlaces[static_cast<std::size_t>(p - 1)];
    Rider& rider = game.play.round.riders[p];
    rider.fadeCount = 0;
    rider.computerSteered = true;
    rider.x = start.x;
    rider.y = start.y;
    rider.heading = start.heading;
  }
}

KeyEffect applyKey(RoundState& round, std::string_view key) {
  if (key == keys::kEscape) return KeyEffect::Escape;
  const SteeringKey* entry = steeringKeyOf(key);
  if (entry == nullptr) return KeyEffect::None;
  // A reversal is obeyed even when it means running into the own trail.
  Rider& rider = round.riders[entry->rider];
  rider.heading = entry->heading;
  rider.computerSteered = false;
  return KeyEffect::Steered;
}

void returnToPilot(RoundState& round, int rider) {
  round.riders[rider].computerSteered = true;
}

RiderTable<bool> returnToPilotFrom(RoundState& round, int machine) {
  RiderTable<bool> returned{};
  for (int rider = 1; rider <= kRiderCount; ++rider) {
    if (round.steeredBy[rider] != machine) continue;
    returnToPilot(round, rider);
    round.steeredBy[rider] = kNoMachine;
    returned[rider] = true;
  }
  return returned;
}

StepOutcome playStep(Game& game, std::string_view key) {
  if (key.empty()) return playStep(game, std::span<const std::string>{});
  const std::string only{key};
  return playStep(game, std::span{&only, 1});
}

StepOutcome playStep(Game& game, std::span<const std::string> keys) {
  for (const std::string& key : keys) {
    if (applyKey(game.play.round, key) == KeyEffect::Escape) return StepOutcome::EscapePressed;
  }
  return moveRiders(game);
}

StepOutcome playStep(Game& game, std::span<const MachineKey> keys) {
  for (const MachineKey& key : keys) {
    const KeyEffect effect = applyKey(game.play.round, key.key);
    if (effect == KeyEffect::Escape) return StepOutcome::EscapePressed;
    if (effect == KeyEffect::Steered)
      game.play.round.steeredBy[steeringKeyOf(key.key)->rider] = key.machine;
  }
  return moveRiders(game);
}

bool roundIsOver(const RoundState& round) {
  return round.eliminatedCount >= kEliminationsToEndRound;
}

std::string_view roundKeyFor(std::string_view typed) {
  if (typed == keys::kShiftLeft) return keys::kLeft;
  if (typed == keys::kShiftRight) return keys::kRight;
  return typed;
}

bool isRoundKey(std::string_view key) {
  return key == keys::kEscape || steeringKeyOf(key) != nullptr;
}

RoundEnd playRound(Game& game, StepKeys& keys) {
  setUpRound(game);
  return continueRound(game, keys);
}

RoundEnd continueRound(Game& game, StepKeys& keys) {
  StepPacer pacer(game.clock, kStepLength);
  while (game.play.round.eliminatedCount < kEliminationsToEndRound) {
    pacer.waitForNextStep();
    const long step = game.play.round.steps;
    for (const int rider : keys.ridersBackToPilot(step)) returnToPilot(game.play.round, rider);
    const StepOutcome outcome = playStep(game, keys.keysForStep(step));
    if (outcome == StepOutcome::EscapePressed) return RoundEnd::Escaped;
    keys.stepPlayed(step);
  }
  keys.settlementBegins();
  settleRoundWithBonus(game);
  return RoundEnd::PlayedOut;
}

RoundEnd playRound(Game& game) {
  KeyboardStepKeys keys(game.keyboard);
  return playRound(game, keys);
}

}  // namespace korva
