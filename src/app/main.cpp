// The game's program: the command line, then the machine it asks for (a window, or memory only
// with --headless and --check-data) and the run on it (played, recorded, replayed, computer
// rounds, network play, or only a check of the game's data).
#include <filesystem>
#include <iostream>
#include <span>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "app/command_line.h"
#include "app/controller_keys.h"
#include "app/data_folders.h"
#include "app/network_modes.h"
#include "app/page_address.h"
#include "app/serve_mode.h"
#include "app/share_run.h"
#include "platform/enet/enet_access.h"
#include "platform/headless/headless_machine.h"
#include "platform/sdl/window_machine.h"
#include "platform/stop_signals.h"
#include "platform/systemd/systemd_service.h"
#include "runs/machine_runs.h"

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
  if (commandLine.shareFile) {
    return korva::shareRecording(
        *commandLine.shareFile,
        commandLine.pageAddress.value_or(std::string{korva::kDefaultPageAddress}), std::cout,
        std::cerr);
  }
  std::vector<std::filesystem::path> glyphFolders =
      korva::dataSearchFolders(korva::processDataFolderSources(), korva::installedDataFolder());
  const bool windowless = commandLine.headless || commandLine.checkData;
  // A host serves browsers the page's files, found as the digit files are, on its TCP port.
  std::vector<std::filesystem::path> siteFolders =
      korva::siteSearchFolders(korva::processDataFolderSources(), korva::installedDataFolder(),
                               korva::processWebDirVariable());
  korva::WebServerOptions web;
  web.siteFolder = korva::firstSiteFolder(siteFolders);
  if (commandLine.tlsCertificate) web.tlsCertificate = *commandLine.tlsCertificate;
  if (commandLine.tlsKey) web.tlsKey = *commandLine.tlsKey;
  const bool secure = web.tlsCertificate.has_value();
  const std::filesystem::path siteFolder = web.siteFolder;
  // A session server opens its own network on the same web side, with room for its sessions.
  const korva::WebServerOptions serverWeb = web;
  // Before any other thread starts, so that each leaves the stop signals to it.
  korva::StopSignals signals;
  korva::EnetAccess network{std::move(web)};
  const korva::Backend backend{
      .openMachine = windowless ? korva::headlessMachines(&signals)
                                : korva::windowMachines(korva::controllerKeysFromSteering(),
                                                        commandLine.fullScreen, &signals),
      .network = &network};
  const korva::MachineFactory& machines = backend.openMachine;

  if (commandLine.checkData) return korva::checkDigitFiles(machines, glyphFolders, std::cout);
  if (commandLine.serve) {
    korva::ServeOptions serving;
    serving.port = commandLine.port.value_or(korva::kDefaultPort);
    if (commandLine.maxSessions) serving.limits.mostSessions = *commandLine.maxSessions;
    if (commandLine.maxNewSessions) serving.limits.newSessionsAMinute = *commandLine.maxNewSessions;
    if (commandLine.maxMachines) serving.limits.machinesAtOnce = *commandLine.maxMachines;
    if (commandLine.recordings) serving.recordings = *commandLine.recordings;
    serving.publicUrl = commandLine.publicUrl.value_or("");
    serving.glyphFolders = std::move(glyphFolders);
    serving.web = serverWeb;
    serving.siteSearched = std::move(siteFolders);
    korva::SystemdService systemd;
    return korva::serveSessions(serving, signals, systemd, std::cout, std::cerr);
  }
  if (commandLine.host || commandLine.joinAddress) {
    return korva::playOverNetwork(backend,
                                  {.glyphFolders = std::move(glyphFolders),
                                   .hosting = commandLine.host,
                                   .port = commandLine.port.value_or(korva::kDefaultPort),
                                   .joinAddress = commandLine.joinAddress.value_or(""),
                                   .joinPort = commandLine.joinPort,
                                   .code = commandLine.code.value_or(0),
                                   .ask = commandLine.newSession  ? korva::SessionAsk::NewSession
                                          : commandLine.quickPlay ? korva::SessionAsk::QuickPlay
                                                                  : korva::SessionAsk::ByCode,
                                   .seed = commandLine.seed,
                                   .rounds = commandLine.rounds,
                                   .machinesToStart = commandLine.machines.value_or(2),
                                   .randomKeys = commandLine.randomKeys,
                                   .recordFile = commandLine.recordFile,
                                   .servesBrowsers = true,
                                   .secure = secure,
                                   .siteFolder = siteFolder,
                                   .siteSearched = std::move(siteFolders)},
                                  std::cout, std::cerr);
  }
  if (commandLine.replayFile) {
    return korva::replayRecording(machines, glyphFolders, *commandLine.replayFile,
                                  commandLine.headless ? &std::cout : nullptr, std::cerr);
  }
  if (commandLine.headless) {
    return korva::playComputerRounds(machines, glyphFolders, *commandLine.rounds, commandLine.seed,
                                     commandLine.recordFile, std::cout);
  }
  return korva::playSession(machines, glyphFolders, commandLine.seed, commandLine.recordFile);
}
