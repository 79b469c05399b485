// The session loop and the arena flash.
#include "session/session.h"

#include <chrono>
#include <stdexcept>

#include "core/colour_table.h"
#include "core/digit_glyphs.h"
#include "platform/presentation.h"
#include "platform/raster.h"
#include "round/round.h"
#include "screens/round_report.h"
#include "screens/title.h"
#include "session/glyph_loading.h"

namespace korva {
namespace {

// A point on the far wall face: at the end of a round it is grey, a trail or a rider's wall,
// never 0 or 5, and the whole arena picture is one area around it bounded by colour 0.
constexpr int kFlashX = 600;
constexpr int kFlashY = 10;
// Each grey of the fade stays at least this long, and until the screen has shown it.
constexpr Duration kFlashGreyLength = std::chrono::milliseconds{10};

}  // namespace

SessionStepResult GameSteps::showTitle(Game& game) {
  korva::showTitle(game);
  return kSessionGoesOn;
}
SessionStepResult GameSteps::loadDigitGlyphs(Game& game) {
  DigitGlyphs glyphs;
  korva::loadDigitGlyphs(game, glyphs);
  game.digits = decodeDigitGlyphs(glyphs);
  return kSessionGoesOn;
}
SessionStepResult GameSteps::playRound(Game& game) {
  const RoundEnd end = keys_ == nullptr ? korva::playRound(game) : korva::playRound(game, *keys_);
  if (end == RoundEnd::Escaped) return SessionEnding{0, {}};
  return kSessionGoesOn;
}
SessionStepResult GameSteps::continueRound(Game& game) {
  KeyboardStepKeys keyboard(game.keyboard);
  const RoundEnd end = korva::continueRound(game, keys_ == nullptr ? keyboard : *keys_);
  if (end == RoundEnd::Escaped) return SessionEnding{0, {}};
  return kSessionGoesOn;
}
SessionStepResult GameSteps::flashArena(Game& game) {
  korva::flashArena(game);
  return kSessionGoesOn;
}
SessionStepResult GameSteps::showRoundReport(Game& game) {
  korva::showRoundReport(game);
  return kSessionGoesOn;
}

SessionEnding runSession(Game& game, SessionSteps& steps) {
  if (SessionStepResult end = steps.showTitle(game)) return *end;
  if (SessionStepResult end = steps.loadDigitGlyphs(game)) return *end;
  game.play.display.setMode(DisplayMode::Graphics640x480);
  game.play.display.clearScreen();
  game.chance.seedFromClock();
  for (;;) {
    applyColourTable(game.play.display.frame);
    SessionStepResult roundEnd;
    {
      const PlayingMark playing(game.presentation);
      roundEnd = steps.playRound(game);
    }
    if (roundEnd) return *roundEnd;
    if (SessionStepResult end = steps.flashArena(game)) return *end;
    if (SessionStepResult end = steps.showRoundReport(game)) return *end;
  }
}

SessionEnding continueSession(Game& game, SessionSteps& steps) {
  if (SessionStepResult end = steps.continueRound(game)) return *end;
  for (;;) {
    if (SessionStepResult end = steps.flashArena(game)) return *end;
    if (SessionStepResult end = steps.showRoundReport(game)) return *end;
    applyColourTable(game.play.display.frame);
    if (SessionStepResult end = steps.playRound(game)) return *end;
  }
}

SessionStepResult SessionSteps::continueRound(Game&) {
  throw std::logic_error("these session steps never go on from a round under way");
}

SessionEnding runSession(Game& game) {
  GameSteps steps;
  return runSession(game, steps);
}

void flashArena(Game& game) {
  Framebuffer& frame = game.play.display.frame;
  fillBounded(frame, kFlashX, kFlashY, colour::kWhite, colour::kBlack);
  Instant next = game.clock.now();
  for (int level = 63; level >= 1; --level) {
    frame.setPaletteEntry(colour::kWhite, colourValue({level, level, level}));
    next += kFlashGreyLength;
    holdPicture(game.clock, game.presentation, next);
  }
  fillBounded(frame, kFlashX, kFlashY, colour::kBlack);
  frame.setPaletteEntry(colour::kWhite, colourValue(tableColour(colour::kWhite)));
}

}  // namespace korva
