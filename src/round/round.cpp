// The round: set-up, the paced step loop, the steering keys and Escape.
#include "round/round.h"

#include "platform/program_control.h"
#include "platform/step_pacer.h"
#include "render/arena.h"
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
    {10, 10, kHeadingDown},
    {310, 10, kHeadingRight},
    {310, 310, kHeadingUp},
    {10, 310, kHeadingLeft},
}};

// Three riders out leaves at most one in play.
constexpr int kEliminationsToEndRound = 3;

}  // namespace

void setUpRound(Game& game) {
  // The display is already in this mode, so neither the screen nor the palette changes.
  game.display.setMode(DisplayMode::Graphics640x480);
  game.round.eliminatedCount = 0;
  drawArena(game.display, game.tones);
  for (int p = 1; p <= kRiderCount; ++p) {
    const StartPlace& start = kStartPlaces[static_cast<std::size_t>(p - 1)];
    Rider& rider = game.round.riders[p];
    rider.fadeCount = 0;
    rider.computerSteered = true;
    rider.x = start.x;
    rider.y = start.y;
    rider.heading = start.heading;
  }
}

void applyKey(Game& game, std::string_view key) {
  if (key == keys::kEscape) endProgram(0);
  for (const SteeringKey& entry : SteeringKeyTable) {
    if (key != entry.text) continue;
    // No key is refused: a reversal is obeyed even when it means running into the own trail.
    Rider& rider = game.round.riders[entry.rider];
    rider.heading = entry.heading;
    rider.computerSteered = false;
    return;
  }
}

bool playStep(Game& game) {
  applyKey(game, game.keyboard.pollKey());
  for (int p = 1; p <= kRiderCount; ++p) {
    if (game.round.riders[p].fadeCount == 0) {
      stepRider(game, p);
    } else {
      fadeWall(game, p);
    }
  }
  // Only after all four have moved: two riders out in the last step leave no survivor.
  return game.round.eliminatedCount >= kEliminationsToEndRound;
}

void playRound(Game& game) {
  setUpRound(game);
  StepPacer pacer(game.clock, kStepLength);
  do {
    pacer.waitForNextStep();
  } while (!playStep(game));
  settleRound(game);
}

}  // namespace korva
