// Placeholder until its own work lands; replaced wholesale.
#include "round/round.h"
#include "platform/program_control.h"
namespace korva {
void setUpRound(Game& game) {
  game.display.setMode(DisplayMode::Graphics640x480);
  game.round = {};
}
void applyKey(Game&, std::string_view key) {
  if (key == keys::kEscape) endProgram(0);
}
void playRound(Game& game) {
  setUpRound(game);
  game.keyboard.waitForTypedKey();
  applyKey(game, game.keyboard.pollKey());
}
}  // namespace korva
