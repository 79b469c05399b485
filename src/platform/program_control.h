// Ending the program. A stop never exits from deep inside the game: it unwinds to main, which
// turns it into the exit status, so every resource is released on the way and tests can watch.
#pragma once

namespace korva {

struct ProgramExit {
  int status = 0;
};

[[noreturn]] inline void endProgram(int status = 0) {
  throw ProgramExit{status};
}

}  // namespace korva
