// Placeholder until its own work lands; replaced wholesale.
#include "screens/title.h"
namespace korva {
void showTitle(Game& game) {
  game.display.setMode(DisplayMode::Graphics640x480);
  game.keyboard.waitKey();
}
}  // namespace korva
