// The session server's run.
#include "app/serve_mode.h"

#include <algorithm>
#include <exception>
#include <iostream>
#include <sstream>
#include <system_error>

#include "core/version.h"
#include "platform/enet/enet_access.h"
#include "platform/headless/headless_machine.h"
#include "platform/headless/steady_clock.h"
#include "platform/quoted_name.h"
#include "platform/reachable_addresses.h"
#include "runs/machine_runs.h"

namespace korva {
namespace {

// The loop waits at most this long for traffic, so a stop signal is answered within it.
constexpr Duration kLongestWait = std::chrono::milliseconds{50};
// How often the status systemd shows is brought up to date.
constexpr Duration kStatusEvery = std::chrono::seconds{10};
// The loop takes a turn at most this often: a busy server's datagrams are taken a
// millisecond's worth at a time, not each with a wake of its own, at a cost of at most a
// millisecond on the way through (a step is ten).
constexpr Duration kShortestTurn = std::chrono::milliseconds{1};
// Goodbyes have this long to go out before the network closes.
constexpr Duration kGoodbyeTime = std::chrono::milliseconds{300};

std::string loadText(const ServerEntry& entry) {
  return std::to_string(entry.sessions) + " sessions, " + std::to_string(entry.machines) +
         " machines, " + std::to_string(entry.waiting.size()) + " waiting for quick play";
}

// A folder the server can keep recordings in: one that is there and is a folder. Its files are
// written through a temporary file beside each, so writing is tried at the first session.
std::optional<std::string> unusableFolder(const std::filesystem::path& folder) {
  std::error_code error;
  const auto status = std::filesystem::status(folder, error);
  if (error || !std::filesystem::exists(status)) {
    return "the recordings' folder " + quotedName(folder.string()) + " is not there";
  }
  if (!std::filesystem::is_directory(status)) {
    return "the recordings' folder " + quotedName(folder.string()) + " is no folder";
  }
  return std::nullopt;
}

}  // namespace

std::string serverLinkBase(const std::vector<std::string>& addresses, bool secure,
                           std::uint16_t port) {
  const std::string address = addresses.empty() ? std::string{"127.0.0.1"} : addresses.front();
  return std::string{secure ? "https://" : "http://"} + address + ":" + std::to_string(port);
}

int serveSessions(const ServeOptions& options, const StopSignals& signals, ServiceManager& service,
                  std::ostream& out, std::ostream& errors) {
  const auto say = [&errors](const std::string& line) { errors << "korva: " << line << std::endl; };
  try {
    if (options.recordings) {
      if (const auto problem = unusableFolder(*options.recordings)) {
        say(*problem);
        return 1;
      }
    }
    // Every session plays its own game: the digit files must load before any does.
    std::ostringstream found;
    if (checkDigitFiles(headlessMachines(), options.glyphFolders, found) != 0) return 1;
    if (options.web.siteFolder.empty()) {
      std::string searched;
      for (const auto& folder : options.siteSearched) {
        searched += (searched.empty() ? "" : ", ") + quotedName(folder.string());
      }
      say("no page for browsers to load (no index.html in " +
          (searched.empty() ? std::string{"any folder"} : searched) +
          "): they get 404; KORVA_WEB_DIR names the page's folder");
    }

    // Four machines to a session, and room for the lobby's connections besides.
    const auto most = static_cast<std::size_t>(options.limits.mostSessions);
    EnetAccess access(
        options.web,
        EnetCapacity{
            .connections = std::min(EnetNetwork::kMostConnections, most * 4 + 64),
            .fromOneAddress = static_cast<std::size_t>(options.limits.machinesAtOnce) + 4});
    Listening listening = access.host(options.port);
    Network& network = *listening.network;
    const bool secure = options.web.tlsCertificate.has_value();
    const std::string linkBase =
        options.publicUrl.empty()
            ? serverLinkBase(reachableAddresses(systemInterfaceAddresses()), secure, listening.port)
            : options.publicUrl;
    // Before anything else, so that a script can read them.
    out << "port " << listening.port << "\n"
        << "link " << linkBase << "\n"
        << std::flush;

    SteadyClock clock;
    GameServer server(network, clock,
                      ServerSetup{.gameVersion = std::string{kGameVersion},
                                  .linkBase = linkBase,
                                  .limits = options.limits,
                                  .glyphFolders = options.glyphFolders,
                                  .recordings = options.recordings,
                                  .log = say});
    say("serving sessions on UDP and TCP port " + std::to_string(listening.port) + " for " +
        linkBase + " (--max-sessions " + std::to_string(options.limits.mostSessions) + ")");
    // Both sockets are bound: the server is ready.
    service.ready("serving on port " + std::to_string(listening.port));
    Instant statusAt = clock.now() + kStatusEvery;
    while (signals.caught() == 0) {
      const Instant turn = clock.now();
      const Duration wait = server.serve();
      // The watchdog hears from the loop itself: a loop that hangs goes silent.
      service.alive();
      if (clock.now() >= statusAt) {
        service.status(loadText(server.entry()));
        statusAt = clock.now() + kStatusEvery;
      }
      clock.sleepUntil(turn + kShortestTurn);
      network.waitForTraffic(std::min(wait, kLongestWait));
    }

    const std::size_t sessions = server.sessionCount();
    service.stopping("stopping: ending " + std::to_string(sessions) + " sessions");
    say("stopping on signal " + std::to_string(signals.caught()) + ": ending " +
        std::to_string(sessions) + " session" + (sessions == 1 ? "" : "s"));
    server.stop("the server stopped");
    // The goodbyes go out; what comes meanwhile is passed over.
    const Instant until = clock.now() + kGoodbyeTime;
    NetworkEvent event;
    while (clock.now() < until) {
      while (network.poll(event)) {
      }
      network.waitForTraffic(until - clock.now());
    }
    say("stopped");
    return 0;
  } catch (const std::exception& error) {
    say(error.what());
    return 1;
  }
}

}  // namespace korva
