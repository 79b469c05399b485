// The stop with a message.
#include "session/program_stop.h"

#include <iostream>
#include <string>

#include "platform/program_control.h"

namespace korva {

void stopWithMessage(Game& game, std::string_view message, std::string_view where) {
  std::string line{message};
  if (!where.empty()) {
    line += " in ";
    line += where;
  }
  // A player who started the game from a terminal still sees why it stopped once the screen
  // has gone back to the desktop.
  std::cerr << line << std::endl;

  TextGrid& text = game.play.display.text;
  text.newLine();
  text.print(line, TextEnding::NewLine);
  text.newLine();
  text.print("Hit any key to return to system");
  // Keys typed before the message appeared must not dismiss it unread.
  game.keyboard.discardTypedKeys();
  game.keyboard.waitKey();
  text.newLine();
  endProgram(kStopExitStatus);
}

}  // namespace korva
