// The session loop and the arena flash.
#include "session/session.h"

#include <chrono>

#include "core/colour_table.h"
#include "core/digit_glyphs.h"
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

void GameSteps::showTitle(Game& game) {
  korva::showTitle(game);
}
void GameSteps::loadDigitGlyphs(Game& game) {
  DigitGlyphs glyphs;
  korva::loadDigitGlyphs(game, glyphs);
  game.digits = decodeDigitGlyphs(glyphs);
}
void GameSteps::playRound(Game& game) {
  if (keys_ == nullptr) {
    korva::playRound(game);
  } else {
    korva::playRound(game, *keys_);
  }
}
void GameSteps::flashArena(Game& game) {
  korva::flashArena(game);
}
void GameSteps::showRoundReport(Game& game) {
  korva::showRoundReport(game);
}

void runSession(Game& game, SessionSteps& steps) {
  steps.showTitle(game);
  steps.loadDigitGlyphs(game);
  game.display.setMode(DisplayMode::Graphics640x480);
  game.display.clearScreen();
  game.chance.seedFromClock();
  for (;;) {
    applyColourTable(game.display.frame);
    steps.playRound(game);
    steps.flashArena(game);
    steps.showRoundReport(game);
  }
}

void runSession(Game& game) {
  GameSteps steps;
  runSession(game, steps);
}

void flashArena(Game& game) {
  Framebuffer& frame = game.display.frame;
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
