// Placeholder until its own work lands; replaced wholesale.
#include "screens/round_report.h"
#include "session/colour_table.h"
namespace korva {
void showRoundReport(Game& game) {
  game.display.clearScreen();
  applyColourTable(game.display);
  game.keyboard.waitForTypedKey();
  game.keyboard.pollKey();
  game.display.clearScreen();
}
}  // namespace korva
