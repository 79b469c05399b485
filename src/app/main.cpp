// The game's program: the command line, then the SDL platform, the game's records and the
// session until it stops; or, asked for, only a check of the game's data.
#include <exception>
#include <filesystem>
#include <iostream>
#include <span>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "app/check_data.h"
#include "app/command_line.h"
#include "app/controller_keys.h"
#include "app/data_folders.h"
#include "platform/chance.h"
#include "platform/display.h"
#include "platform/headless/immediate_presentation.h"
#include "platform/program_control.h"
#include "platform/sdl/sdl_platform.h"
#include "platform/tone_generator.h"
#include "session/game.h"
#include "session/session.h"

namespace {

int play(std::vector<std::filesystem::path> glyphFolders, bool fullScreen) {
  try {
    korva::Display display;
    korva::SdlPlatform platform{display.frame, korva::controllerKeysFromSteering(), fullScreen};
    korva::ImmediatePresentation presentation;
    korva::QueuedToneGenerator tones{platform, platform};
    korva::SeededChance chance;
    korva::Game game{.display = display,
                     .keyboard = platform,
                     .tones = tones,
                     .chance = chance,
                     .clock = platform,
                     .presentation = presentation,
                     .glyphFolders = std::move(glyphFolders)};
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
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string_view> arguments;
  for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
  const auto parsed = korva::parseCommandLine(arguments);
  if (const auto* refused = std::get_if<korva::UsageError>(&parsed)) {
    std::cerr << "korva: " << refused->message << '\n' << korva::shortUsage();
    return korva::kUsageExitStatus;
  }
  const auto& commandLine = std::get<korva::CommandLine>(parsed);
  if (commandLine.help) {
    std::cout << korva::fullUsage();
    return 0;
  }
  if (commandLine.version) {
    std::cout << korva::versionText();
    return 0;
  }
  std::vector<std::filesystem::path> glyphFolders =
      korva::dataSearchFolders(korva::processDataFolderSources(), korva::installedDataFolder());
  if (commandLine.checkData) {
    try {
      return korva::checkData(glyphFolders, std::cout);
    } catch (const std::exception& error) {
      std::cerr << "korva: " << error.what() << '\n';
      return 1;
    }
  }
  return play(std::move(glyphFolders), commandLine.fullScreen);
}
