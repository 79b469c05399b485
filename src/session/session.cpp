// The session loop and the arena flash.
#include "session/session.h"

#include <chrono>

#include "render/digit_glyphs.h"
#include "round/round.h"
#include "screens/round_report.h"
#include "screens/title.h"
#include "session/colour_table.h"
#include "session/glyph_loading.h"

namespace korva {
namespace {

// A point on the far wall face: at the end of a round it is grey, a trail or a rider's wall,
// never 0 or 5, and the whole arena picture is one area around it bounded by colour 0.
constexpr int kFlashX = 600;
constexpr int kFlashY = 10;
constexpr int kFlashColour = 5;
// Long enough per grey for the fade to be seen: the 63 greys take about two thirds of a second.
constexpr Duration kFlashGreyLength = std::chrono::milliseconds{10};

}  // namespace

void GameSteps::showTitle(Game& game) {
  korva::showTitle(game);
}
void GameSteps::loadDigitGlyphs(Game& game) {
  korva::loadDigitGlyphs(game);
}
void GameSteps::playRound(Game& game) {
  korva::playRound(game);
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
    applyColourTable(game.display);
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
  Display& display = game.display;
  display.fillBounded(kFlashX, kFlashY, kFlashColour, 0);
  Instant next = game.clock.now();
  for (int level = 63; level >= 1; --level) {
    display.setPaletteEntry(kFlashColour, colourValue({level, level, level}));
    next += kFlashGreyLength;
    game.clock.sleepUntil(next);
  }
  display.fillBounded(kFlashX, kFlashY, 0);
  display.setPaletteEntry(kFlashColour, colourValue(tableColour(kFlashColour)));
}

}  // namespace korva
