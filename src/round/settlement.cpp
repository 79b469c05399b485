// After eliminations: each out rider's wall fades to grey, then the round's winner and bonus.
#include "round/settlement.h"

#include <chrono>

#include "render/score_readout.h"
#include "round/rider_step.h"
#include "session/colour_table.h"

namespace korva {
namespace {

inline constexpr int kFadeEnd = 30;
// The arena walls' grey, where every fade ends.
inline constexpr PaletteColour kFadedWallColour{30, 30, 30};

inline constexpr int kBonusIncrements = 100;
inline constexpr int kBonusIncrement = 5;
// Slow enough for the count-up to be followed by eye: the whole bonus takes a second.
inline constexpr Duration kBonusIncrementLength = std::chrono::milliseconds{10};

}  // namespace

void fadeWall(Game& game, int rider) {
  Rider& self = game.round.riders[rider];
  if (self.fadeCount >= kFadeEnd) return;
  const int n = ++self.fadeCount;
  // The channels the wall colour has at 30 stay there; the dark ones rise with n.
  const int wallIndex = rider + kWallColourOffset;
  PaletteColour colour = tableColour(wallIndex);
  if (colour.red == 0) colour.red = n;
  if (colour.green == 0) colour.green = n;
  if (colour.blue == 0) colour.blue = n;
  game.display.setPaletteEntry(wallIndex, colourValue(colour));
}

void settleRound(Game& game) {
  int survivor = kNoRider;
  for (int p = 1; p <= kRiderCount; ++p) {
    if (game.round.riders[p].fadeCount == 0) {
      survivor = p;
    } else {
      game.display.setPaletteEntry(p + kWallColourOffset, colourValue(kFadedWallColour));
    }
  }
  game.session.roundWinner = survivor;
  if (survivor == kNoRider) return;

  std::int32_t& score = game.session.score[survivor];
  Instant next = game.clock.now();
  for (int i = 0; i < kBonusIncrements; ++i) {
    score += kBonusIncrement;
    drawNumber(game.display, game.glyphs, kScoreReadoutX, scoreReadoutY(survivor), score);
    next += kBonusIncrementLength;
    game.clock.sleepUntil(next);
  }
}

}  // namespace korva
