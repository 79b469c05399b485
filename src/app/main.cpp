// The game's program: the command line, then the machine it asks for (a window, or memory only
// with --headless and --check-data) and the run on it (played, recorded, replayed, computer
// rounds, network play, or only a check of the game's data).
#include <exception>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "app/command_line.h"
#include "app/controller_keys.h"
#include "app/data_folders.h"
#include "app/kept_place.h"
#include "app/network_modes.h"
#include "app/page_address.h"
#include "app/serve_mode.h"
#include "app/settings_file.h"
#include "app/share_run.h"
#include "net/random_keys.h"
#include "net/sync_test.h"
#include "platform/directory_address.h"
#include "platform/enet/enet_access.h"
#include "platform/headless/headless_machine.h"
#include "platform/reachable_addresses.h"
#include "platform/sdl/window_machine.h"
#include "platform/stop_signals.h"
#include "platform/systemd/systemd_service.h"
#include "runs/machine_runs.h"
#include "settings/player_settings.h"

int main(int argc, char** argv) {
  std::vector<std::string_view> arguments;
  for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
  const auto parsed = korva::parseCommandLine(arguments);
  // Read: a directory's password on the command line is no longer shown to whoever lists the
  // machine's processes (KORVA_DIRECTORY never shows it there at all).
  for (int i = 1; i < argc; ++i) korva::hidePassword(argv[i]);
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
  if (commandLine.health) {
    return korva::askServerHealth(commandLine.port.value_or(korva::kDefaultPort), std::cout,
                                  std::cerr);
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
  const std::optional<std::string> webDir = korva::processWebDirVariable();
  std::vector<std::filesystem::path> siteFolders = korva::siteSearchFolders(
      korva::processDataFolderSources(), korva::installedDataFolder(), webDir);
  korva::WebServerOptions web;
  web.siteFolder = korva::firstSiteFolder(siteFolders);
  // The session's recording, kept for its short link, which the web side serves.
  const auto keptReplays = std::make_shared<korva::KeptReplays>();
  web.replays = keptReplays;
  if (commandLine.tlsCertificate) web.tlsCertificate = *commandLine.tlsCertificate;
  if (commandLine.tlsKey) web.tlsKey = *commandLine.tlsKey;
  // Only the host's own page may open its machines' WebSockets: by the names its links give.
  web.origins = {korva::reachableAddresses(korva::systemInterfaceAddresses()),
                 commandLine.hostName};
  const bool secure = web.tlsCertificate.has_value();
  const std::filesystem::path siteFolder = web.siteFolder;
  // A session server opens its own network on the same web side, with room for its sessions.
  const korva::WebServerOptions serverWeb = web;
  // The player's settings, for the runs with a window, read before it opens: a file that
  // cannot be used stops the game with the line that is wrong, before anything else.
  const std::optional<std::filesystem::path> settingsFile =
      korva::settingsFilePath(korva::processConfigurationSources());
  korva::PlayerSettings settings = korva::defaultSettings();
  if (!windowless && settingsFile) {
    auto read = korva::readSettingsFile(*settingsFile);
    if (const auto* problem = std::get_if<std::string>(&read)) {
      std::cerr << "korva: " << *problem << '\n';
      return 1;
    }
    settings = std::get<korva::PlayerSettings>(std::move(read));
  }
  if ((commandLine.volume || commandLine.chooseKeys) && !settingsFile) {
    std::cerr << "korva: nowhere to keep the settings: neither XDG_CONFIG_HOME nor HOME names a "
                 "folder\n";
    return 1;
  }
  if (commandLine.volume) {
    settings.volume = *commandLine.volume;
    try {
      korva::writeSettingsFile(*settingsFile, settings);
    } catch (const std::exception& error) {
      std::cerr << "korva: " << error.what() << '\n';
      return 1;
    }
  }
  // The keys the player chose become the game's as they are typed; --keys changes how they are
  // read while it asks for them.
  korva::KeyTranslation chosenKeys = korva::keyTranslation(settings);
  // Before any other thread starts, so that each leaves the stop signals to it.
  korva::StopSignals signals;
  korva::EnetAccess network{std::move(web)};
  const korva::Backend backend{
      .openMachine =
          windowless ? korva::headlessMachines(&signals)
                     : korva::windowMachines(
                           korva::controllerKeysFromSteering(),
                           // A replay's viewer steers no rider: its keys are the keyboard's own.
                           {.fullScreen = commandLine.fullScreen,
                            .keys = commandLine.replayFile ? nullptr : &chosenKeys,
                            .volume = static_cast<float>(settings.volume) / korva::kLoudest},
                           &signals),
      .network = &network};
  const korva::MachineFactory& machines = backend.openMachine;

  if (commandLine.chooseKeys) {
    return korva::chooseRiderKeys(machines, chosenKeys, settings, settingsFile->string(),
                                  [&](const korva::PlayerSettings& chosen) {
                                    korva::writeSettingsFile(*settingsFile, chosen);
                                    std::cout << "The riders' keys are kept in "
                                              << settingsFile->string() << '\n';
                                  });
  }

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
    serving.region = commandLine.region.value_or("");
    const auto directory = korva::directoryToServe(commandLine.directory);
    if (const auto* mistake = std::get_if<std::string>(&directory)) {
      std::cerr << "korva: " << *mistake << '\n';
      return 1;
    }
    serving.directory = std::get<std::optional<korva::DirectoryAddress>>(directory);
    korva::SystemdService systemd;
    return korva::serveSessions(serving, signals, systemd, std::cout, std::cerr);
  }
  if (commandLine.host || commandLine.joinAddress) {
    return korva::playOverNetwork(
        backend,
        {.glyphFolders = std::move(glyphFolders),
         .hosting = commandLine.host,
         .watching = commandLine.watch,
         .port = commandLine.port.value_or(korva::kDefaultPort),
         .joinAddress = commandLine.joinAddress.value_or(""),
         .joinPort = commandLine.joinPort,
         .code = commandLine.code.value_or(0),
         .ask = commandLine.newSession  ? korva::SessionAsk::NewSession
                : commandLine.quickPlay ? korva::SessionAsk::QuickPlay
                                        : korva::SessionAsk::ByCode,
         .placesFolder = korva::processPlacesFolder(),
         .seed = commandLine.seed,
         .watchDelaySeconds = commandLine.watchDelay,
         .rounds = commandLine.rounds,
         .machinesToStart = commandLine.machines.value_or(2),
         .randomKeys = commandLine.randomKeys,
         .recordFile = commandLine.recordFile,
         .servesBrowsers = true,
         .hostName = commandLine.hostName,
         .secure = secure,
         .siteFolder = siteFolder,
         .siteSearched = std::move(siteFolders),
         .webDir = webDir,
         .webDirTrouble = korva::webDirTrouble(webDir, korva::processDataFolderSources()),
         .keptReplays = keptReplays.get(),
         .keepReplay = commandLine.keepReplay},
        std::cout, std::cerr);
  }
  if (commandLine.replayFile) {
    return korva::replayRecording(machines, glyphFolders, *commandLine.replayFile,
                                  commandLine.headless ? &std::cout : nullptr, std::cerr);
  }
  if (commandLine.syncTest) {
    return korva::runSyncTest(machines,
                              {.glyphFolders = std::move(glyphFolders),
                               .distance = *commandLine.syncTest,
                               .rounds = *commandLine.rounds,
                               .seed = commandLine.seed,
                               .randomKeys = commandLine.randomKeys},
                              std::cout, std::cerr);
  }
  if (commandLine.headless) {
    std::optional<korva::RandomKeys> typed;
    if (commandLine.randomKeys) typed.emplace(*commandLine.randomKeys);
    return korva::playComputerRounds(machines, glyphFolders, *commandLine.rounds, commandLine.seed,
                                     commandLine.recordFile, std::cout, typed ? &*typed : nullptr);
  }
  return korva::playSession(machines, glyphFolders, commandLine.seed, commandLine.recordFile);
}
