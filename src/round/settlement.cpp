// The winner, the grey walls and the bonus count-up.
#include "round/settlement.h"

#include <chrono>

#include "core/colour_table.h"
#include "render/score_readout.h"

namespace korva {
namespace {

inline constexpr int kBonusIncrements = 100;
inline constexpr int kBonusIncrement = 5;
// Each value of the count-up stays at least this long, and until the screen has shown it.
inline constexpr Duration kBonusIncrementLength = std::chrono::milliseconds{10};

}  // namespace

int settleRound(Framebuffer& screen, const RoundState& round) {
  int survivor = kNoRider;
  for (int p = 1; p <= kRiderCount; ++p) {
    if (round.riders[p].fadeCount == 0) {
      survivor = p;
    } else {
      // Whatever point its fade had reached.
      screen.setPaletteEntry(riderWallColour(p), colourValue(tableColour(colour::kGrey)));
    }
  }
  return survivor;
}

void countUpBonus(Game& game, int winner) {
  if (winner == kNoRider) return;
  std::int32_t& score = game.play.session.score[winner];
  Instant next = game.clock.now();
  for (int i = 0; i < kBonusIncrements; ++i) {
    score += kBonusIncrement;
    redrawNumber(game.play.display.frame, game.digits, kScoreReadoutX, scoreReadoutY(winner), score,
                 game.play.round.readoutsShown[winner]);
    next += kBonusIncrementLength;
    holdPicture(game.clock, game.presentation, next);
  }
}

void settleRoundWithBonus(Game& game) {
  game.play.session.roundWinner = settleRound(game.play.display.frame, game.play.round);
  countUpBonus(game, game.play.session.roundWinner);
}

}  // namespace korva
