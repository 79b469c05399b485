// The game's program: the SDL platform, the game's records, and the session until it stops.
#include <exception>
#include <iostream>

#include "app/controller_keys.h"
#include "platform/chance.h"
#include "platform/display.h"
#include "platform/headless/immediate_presentation.h"
#include "platform/program_control.h"
#include "platform/sdl/sdl_platform.h"
#include "platform/tone_generator.h"
#include "session/game.h"
#include "session/session.h"

int main() {
  try {
    korva::Display display;
    korva::SdlPlatform platform{display.frame, korva::controllerKeysFromSteering()};
    korva::ImmediatePresentation presentation;
    korva::QueuedToneGenerator tones{platform, platform};
    korva::SeededChance chance;
    korva::Game game{.display = display,
                     .keyboard = platform,
                     .tones = tones,
                     .chance = chance,
                     .clock = platform,
                     .presentation = presentation};
    try {
      korva::runSession(game);
    } catch (const korva::ProgramExit& exit) {
      // Back to the desktop's own picture; the platform's destructor then leaves full screen
      // and closes the window and the sound.
      display.setMode(korva::DisplayMode::StartUp);
      return exit.status;
    }
  } catch (const korva::ProgramExit& exit) {
    return exit.status;
  } catch (const std::exception& error) {
    std::cerr << "korva: " << error.what() << '\n';
    return 1;
  }
}
