// The game's program: the command line, then the session it asks for (played, recorded,
// replayed, headless), or only a check of the game's data.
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
#include "app/data_folders.h"
#include "app/network_modes.h"
#include "app/session_modes.h"
#include "platform/stop_signals.h"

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
  // Before any other thread starts, so that each leaves the stop signals to it.
  korva::StopSignals signals;
  if (commandLine.host || commandLine.joinAddress) {
    return korva::playOverNetwork(signals,
                                  {.glyphFolders = std::move(glyphFolders),
                                   .fullScreen = commandLine.fullScreen,
                                   .headless = commandLine.headless,
                                   .hosting = commandLine.host,
                                   .port = commandLine.port.value_or(korva::kDefaultPort),
                                   .joinAddress = commandLine.joinAddress.value_or(""),
                                   .joinPort = commandLine.joinPort,
                                   .code = commandLine.code.value_or(0),
                                   .seed = commandLine.seed,
                                   .rounds = commandLine.rounds,
                                   .machinesToStart = commandLine.machines.value_or(2),
                                   .randomKeys = commandLine.randomKeys,
                                   .recordFile = commandLine.recordFile},
                                  std::cout, std::cerr);
  }
  if (commandLine.replayFile) {
    if (commandLine.headless) {
      return korva::replayHeadless(signals, glyphFolders, *commandLine.replayFile, std::cout,
                                   std::cerr);
    }
    return korva::replayInWindow(signals, glyphFolders, commandLine.fullScreen,
                                 *commandLine.replayFile);
  }
  if (commandLine.headless) {
    return korva::playHeadlessRounds(signals, glyphFolders, *commandLine.rounds, commandLine.seed,
                                     commandLine.recordFile, std::cout);
  }
  return korva::playInWindow(signals, {.glyphFolders = std::move(glyphFolders),
                                       .fullScreen = commandLine.fullScreen,
                                       .seed = commandLine.seed,
                                       .recordFile = commandLine.recordFile});
}
