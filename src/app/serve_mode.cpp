// The session server's run.
#include "app/serve_mode.h"

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <sstream>
#include <system_error>

#include "core/version.h"
#include "platform/directory_keeper.h"
#include "platform/enet/enet_access.h"
#include "platform/headless/headless_machine.h"
#include "platform/headless/steady_clock.h"
#include "platform/quoted_name.h"
#include "platform/reachable_addresses.h"
#include "platform/redis/redis_directory.h"
#include "platform/service_probes.h"
#include "platform/system_random.h"
#include "platform/websocket/local_probe.h"
#include "runs/machine_runs.h"
#include "server/directory_placement.h"
#include "server/lobby_listing.h"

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
// What the server holds is told to the directory's keeper this often (it tells the store only
// what changed), and the lobby's listing is made again this often.
constexpr Duration kKeepEvery = std::chrono::milliseconds{100};
constexpr Duration kListEvery = std::chrono::seconds{1};

// korva --health waits this long for the server's answer: a container platform's health
// command has a few seconds.
constexpr std::chrono::milliseconds kHealthLimit{3000};

// A server's id in the directory, drawn anew each time it starts.
std::string newServerId() {
  const std::uint64_t word = systemRandomWord();
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string id;
  for (int shift = 60; shift >= 0; shift -= 4) id += kDigits[(word >> shift) & 0xF];
  return id;
}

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

std::variant<std::optional<DirectoryAddress>, std::string> directoryToServe(
    const std::optional<std::string>& option) {
  std::string text;
  if (option) {
    text = *option;
  } else if (const char* variable = std::getenv("KORVA_DIRECTORY"); variable != nullptr) {
    text = variable;
  }
  if (text.empty()) return std::optional<DirectoryAddress>{};
  auto read = readDirectoryAddress(text);
  if (auto* mistake = std::get_if<std::string>(&read)) {
    return (option ? "--directory: " : "KORVA_DIRECTORY: ") + *mistake;
  }
  return std::optional<DirectoryAddress>{std::get<DirectoryAddress>(std::move(read))};
}

int askServerHealth(std::uint16_t port, std::ostream& out, std::ostream& errors) {
  const LocalProbeReply reply = askLocalServer(port, ServiceProbes::kHealthPath, kHealthLimit);
  if (reply.status == 0) {
    errors << "korva: " << reply.error << std::endl;
    return 1;
  }
  out << reply.body << std::flush;
  return reply.status == 200 ? 0 : 1;
}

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
    // The fleet's directory first: a store that turns the server away (a wrong password) stops
    // it before anything is bound. One out of reach is said, and tried again while it serves.
    std::optional<RedisDirectoryAccess> directoryAccess;
    std::optional<DirectoryKeeper> keeper;
    if (options.directory) {
      try {
        directoryAccess.emplace(*options.directory, DirectoryLifetimes{});
        keeper.emplace(*directoryAccess, DirectoryKeeper::Timing{});
      } catch (const DirectoryRefused& refused) {
        say(refused.what());
        return 1;
      }
      for (const std::string& line : keeper->news()) say(line);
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
    // The web side answers a fleet manager's probes and the lobby's listing beside the page.
    const auto probes = std::make_shared<ServiceProbes>();
    const auto lobby = std::make_shared<LobbyListing>(probes);
    WebServerOptions web = options.web;
    web.answers = lobby;
    EnetAccess access(
        web, EnetCapacity{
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
    const FleetServer self{newServerId(), linkBase, listening.port, options.region,
                           std::string{kGameVersion}};
    std::optional<DirectoryPlacement> placement;
    if (keeper) {
      placement.emplace(*keeper, self, [&server] { return server.entry(); });
      server.placeWith(&*placement);
    }
    say("serving sessions on UDP and TCP port " + std::to_string(listening.port) + " for " +
        linkBase + " (--max-sessions " + std::to_string(options.limits.mostSessions) + ")" +
        (directoryAccess ? " in the fleet of the directory at " + directoryAccess->shown() : ""));
    // Both sockets are bound: the server is ready.
    service.ready("serving on port " + std::to_string(listening.port));
    probes->ready();
    Instant statusAt = clock.now() + kStatusEvery;
    Instant keepAt = clock.now();
    Instant listAt = clock.now();
    while (signals.caught() == 0) {
      const Instant turn = clock.now();
      const Duration wait = server.serve();
      // The watchdog and the health probe hear from the loop itself: a loop that hangs goes
      // silent.
      service.alive();
      probes->alive();
      if (placement && clock.now() >= keepAt) {
        placement->keep(server.entry());
        for (const std::string& line : keeper->news()) say(line);
        keepAt = clock.now() + kKeepEvery;
      }
      if (clock.now() >= listAt) {
        const DirectoryStanding standing = !keeper               ? DirectoryStanding::None
                                           : keeper->reachable() ? DirectoryStanding::Shared
                                                                 : DirectoryStanding::OutOfReach;
        lobby->update(server.entry(), options.region, standing, self.id,
                      keeper ? keeper->listing() : std::nullopt);
        listAt = clock.now() + kListEvery;
      }
      if (clock.now() >= statusAt) {
        service.status(loadText(server.entry()));
        statusAt = clock.now() + kStatusEvery;
      }
      clock.sleepUntil(turn + kShortestTurn);
      network.waitForTraffic(std::min(wait, kLongestWait));
    }

    const std::size_t sessions = server.sessionCount();
    probes->stopping();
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
