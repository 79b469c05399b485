// Network play on the SDL platform or headless, over ENet.
#include "app/network_modes.h"

#include <exception>
#include <iostream>
#include <memory>

#include "app/controller_keys.h"
#include "core/version.h"
#include "net/join_code.h"
#include "net/network_play.h"
#include "net/random_keys.h"
#include "platform/display.h"
#include "platform/enet/enet_network.h"
#include "platform/headless/immediate_presentation.h"
#include "platform/headless/steady_clock.h"
#include "platform/program_control.h"
#include "platform/sdl/sdl_platform.h"
#include "replay/recorder.h"

namespace korva {
namespace {

// A window's waits keep its events going between looks at the network.
constexpr Duration kWindowSlice = std::chrono::milliseconds{2};

}  // namespace

int playOverNetwork(const NetworkOptions& options, std::ostream& out, std::ostream& errors) {
  const auto say = [&errors](const std::string& line) { errors << "korva: " << line << std::endl; };
  try {
    std::optional<Recorder> recorder;
    if (options.recordFile) {
      recorder.emplace(*options.recordFile, std::string{kGameVersion});
      recorder->checkWritable();
    }
    EnetLibrary library;
    std::unique_ptr<EnetNetwork> network;
    NetworkPlay play;
    play.setup.gameVersion = std::string{kGameVersion};
    play.setup.note = say;
    play.recorder = recorder ? &*recorder : nullptr;
    if (options.hosting) {
      network = EnetNetwork::host(library, options.port);
      play.setup.role = NetworkRole::Host;
      play.setup.code = newJoinCode();
      play.setup.seed = options.seed;
      play.setup.lastRound = options.rounds ? static_cast<std::uint32_t>(*options.rounds) : 0;
      play.title.port = network->port();
      play.title.code = play.setup.code;
      // Before anything else, so a script can read them.
      out << "port " << play.title.port << "\n"
          << "code " << joinCodeText(play.setup.code) << std::endl;
    } else {
      network = EnetNetwork::join(library, options.joinAddress, options.joinPort);
      play.setup.role = NetworkRole::Joiner;
      play.setup.code = options.code;
      play.setup.hostName = options.joinAddress + ":" + std::to_string(options.joinPort);
    }

    Display display;
    std::optional<RandomKeys> randomKeys;
    if (options.randomKeys) randomKeys.emplace(*options.randomKeys);
    if (options.headless) {
      SteadyClock clock;
      IdleKeys idle;
      ImmediatePresentation presentation;
      NetworkMachine machine{.display = display,
                             .keyboard = randomKeys ? static_cast<Keyboard&>(*randomKeys) : idle,
                             .clock = clock,
                             .sound = nullptr,
                             .presentation = presentation,
                             .glyphFolders = options.glyphFolders};
      play.attended = false;
      play.title.machinesToStart = options.machinesToStart;
      play.roundLine = [&out](const std::string& line) { out << line << std::endl; };
      play.stats = say;
      return playNetworkGame(machine, *network, play);
    }
    SdlPlatform platform{display.frame, controllerKeysFromSteering(), options.fullScreen};
    NetworkMachine machine{.display = display,
                           .keyboard = randomKeys ? static_cast<Keyboard&>(*randomKeys) : platform,
                           .clock = platform,
                           .sound = &platform,
                           .presentation = platform,
                           .glyphFolders = options.glyphFolders,
                           .serviceSlice = kWindowSlice};
    play.holdEnding = true;
    try {
      const int status = playNetworkGame(machine, *network, play);
      display.setMode(DisplayMode::StartUp);
      return status;
    } catch (const ProgramExit&) {
      display.setMode(DisplayMode::StartUp);
      throw;
    }
  } catch (const ProgramExit& exit) {
    return exit.status;
  } catch (const std::exception& error) {
    say(error.what());
    return 1;
  }
}

}  // namespace korva
