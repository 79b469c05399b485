// Network play on the backend's machine and network.
#include "app/network_modes.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <iostream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

#include "app/kept_place.h"
#include "core/version.h"
#include "net/join_code.h"
#include "net/network_play.h"
#include "net/random_keys.h"
#include "platform/key_texts.h"
#include "platform/program_control.h"
#include "platform/quoted_name.h"
#include "platform/reachable_addresses.h"
#include "replay/recorder.h"
#include "runs/line_output.h"

namespace korva {

std::vector<std::string> hostLinks(const std::vector<std::string>& addresses, bool secure,
                                   std::uint16_t port, std::uint64_t code, bool watching) {
  std::vector<std::string> links;
  for (const std::string& address : addresses) {
    links.push_back((secure ? "https://" : "http://") + address + ":" + std::to_string(port) +
                    "/#" + (watching ? "watch-" : "") + joinCodeText(code));
  }
  return links;
}

std::vector<std::string> replayLinks(const std::vector<std::string>& addresses, bool secure,
                                     std::uint16_t port, const ReplayName& name) {
  std::vector<std::string> links;
  for (const std::string& address : addresses) {
    links.push_back((secure ? "https://" : "http://") + address + ":" + std::to_string(port) +
                    std::string{kKeptReplayPrefix} + name.text());
  }
  return links;
}

namespace {

// How often a host that keeps its replay after the session looks at its keys and its network.
constexpr Duration kKeepingTurn = std::chrono::milliseconds{100};

// After the session: its replay, and the page that shows it, stay served (on the web side's own
// thread) for `keptFor`, until Escape at the window, the window's close or a stop signal.
// Machines that come meanwhile find no session and are let go at once.
void keepServingReplay(Machine& on, Network& network, const std::vector<std::string>& links,
                       Duration keptFor) {
  if (on.attended()) {
    on.presentation().showNotes(
        {{"THE SESSION'S REPLAY IS KEPT FOR " +
          std::to_string(std::chrono::duration_cast<std::chrono::minutes>(keptFor).count()) +
          " MINUTES AT (ESCAPE ENDS):"},
         {links.front()}});
  }
  Clock& clock = on.clock();
  const Instant until = clock.now() + keptFor;
  try {
    while (clock.now() < until) {
      NetworkEvent event;
      while (network.poll(event)) {
        if (event.kind == NetworkEvent::Kind::Connected) network.disconnect(event.connection);
      }
      network.flush();
      if (on.attended()) {
        for (std::string key = on.keyboard().pollKey(); !key.empty();
             key = on.keyboard().pollKey()) {
          if (key == keys::kEscape) return;
        }
      }
      clock.sleepUntil(std::min(until, clock.now() + kKeepingTurn));
    }
  } catch (const ProgramExit&) {
    // The session was over: a stop now ends only the keeping.
  }
}

// A session that ended as sessions do leaves no place to come back to.
int endPlace(int status, std::optional<KeptPlace>& place) {
  if (status == 0 && place) place->forget();
  return status;
}

}  // namespace

namespace {

int playOnce(const Backend& backend, const NetworkOptions& options, std::ostream& out,
             std::ostream& errors) {
  const auto say = [&errors](const std::string& line) { errors << "korva: " << line << std::endl; };
  // The lines scripts read (the host's port, code and links, which go out together, and the
  // headless round lines, each at once): one that cannot be written ends the game on this
  // machine.
  LineOutput lines(out, errors, false);
  try {
    std::optional<Recorder> recorder;
    if (options.recordFile) {
      recorder.emplace(*options.recordFile, std::string{kGameVersion});
      recorder->checkWritable();
    }
    // A host serving browsers keeps the session's recording in memory for its short link.
    std::optional<ReplayName> replayName;
    std::vector<std::string> replays;
    if (options.hosting && options.servesBrowsers && options.keptReplays != nullptr) {
      replayName = ReplayName::drawn();
      if (!recorder) recorder.emplace(std::string{kGameVersion});
      recorder->alsoWriteTo(
          std::make_unique<KeptRecordingTarget>(*options.keptReplays, *replayName));
    }
    if (backend.network == nullptr) throw std::runtime_error("this machine has no network");
    std::unique_ptr<Network> network;
    std::optional<KeptPlace> place;
    NetworkPlay play;
    play.setup.gameVersion = std::string{kGameVersion};
    play.setup.note = say;
    play.recorder = recorder ? &*recorder : nullptr;
    if (options.hosting) {
      Listening listening = backend.network->host(options.port);
      network = std::move(listening.network);
      play.setup.role = NetworkRole::Host;
      play.setup.code = newJoinCode();
      play.setup.seed = options.seed;
      play.setup.lastRound = options.rounds ? static_cast<std::uint32_t>(*options.rounds) : 0;
      if (options.watchDelaySeconds) {
        play.setup.watchDelay = std::chrono::seconds{*options.watchDelaySeconds};
      }
      play.title.port = listening.port;
      play.title.code = play.setup.code;
      // Before anything else, so a script can read them.
      lines.write("port " + std::to_string(play.title.port));
      lines.write("code " + joinCodeText(play.setup.code));
      if (options.servesBrowsers) {
        std::vector<std::string> addresses = reachableAddresses(systemInterfaceAddresses());
        if (options.hostName) addresses.insert(addresses.begin(), *options.hostName);
        if (replayName)
          replays = replayLinks(addresses, options.secure, listening.port, *replayName);
        const auto links = hostLinks(addresses, options.secure, listening.port, play.setup.code);
        const auto watchLinks =
            hostLinks(addresses, options.secure, listening.port, play.setup.code, true);
        for (std::size_t i = 0; i < links.size(); ++i) {
          lines.write("link " + links[i]);
          lines.write("watch " + watchLinks[i]);
        }
        play.title.link = links.front();
        if (options.webDir && options.webDirTrouble) {
          say("KORVA_WEB_DIR names " + quotedName(*options.webDir) + ", " + *options.webDirTrouble +
              (options.siteFolder.empty()
                   ? std::string{}
                   : ": the page comes from " + quotedName(options.siteFolder.string()) +
                         " instead"));
        }
        if (options.siteFolder.empty()) {
          std::string searched;
          for (const auto& folder : options.siteSearched) {
            searched += (searched.empty() ? "" : ", ") + quotedName(folder.string());
          }
          say("no page for browsers to load (no index.html in " +
              (searched.empty() ? std::string{"any folder"} : searched) +
              "): they get 404; KORVA_WEB_DIR names the page's folder");
        }
      }
      lines.flush();
    } else {
      network = backend.network->join(options.joinAddress, options.joinPort);
      play.setup.role = options.watching ? NetworkRole::Watcher : NetworkRole::Joiner;
      play.setup.code = options.code;
      play.setup.ask = options.ask;
      // A session server's session: its link, for a script or a player to pass on.
      play.setup.sessionLink = [&out](const std::string& link) {
        out << "link " << link << std::endl;
      };
      play.setup.hostName = options.joinAddress + ":" + std::to_string(options.joinPort);
      if (!options.watching) {
        place = KeptPlace::take(options.placesFolder, options.joinAddress, options.joinPort,
                                options.code);
      }
      if (place) {
        play.setup.token = place->token();
        play.setup.tokenKept = [&place](const SeatToken& token) { place->keep(token); };
      }
    }

    std::optional<RandomKeys> randomKeys;
    if (options.randomKeys) randomKeys.emplace(*options.randomKeys);
    // Network play keeps real time even with nobody watching.
    PlayState state;
    const auto opened = backend.openMachine(Pace::RealTime, state.display);
    Machine& on = *opened;
    IdleKeys idle;
    // The session is over, played out or broken off: its replay's short links, and the keeping.
    // A host that is not keeping ends here, and its links with it, so it prints none.
    const auto afterSession = [&](int status) {
      if (replays.empty() || !options.keepReplay) return status;
      for (const std::string& link : replays) lines.write("replay " + link);
      lines.flush();
      keepServingReplay(on, *network, replays, options.keptReplays->limits().keptFor);
      return status;
    };
    play.glyphFolders = options.glyphFolders;
    if (randomKeys) {
      play.keys = &*randomKeys;
    } else if (!on.attended()) {
      play.keys = &idle;
    }
    if (!on.attended()) {
      play.attended = false;
      play.title.attended = false;
      play.title.machinesToStart = options.machinesToStart;
      play.roundLine = [&lines](const std::string& line) {
        lines.write(line);
        lines.flush();
      };
      play.stats = say;
      return afterSession(endPlace(playNetworkGame(on, state, *network, play), place));
    }
    play.ending = NetworkPlay::Ending::Held;
    try {
      const int status = afterSession(endPlace(playNetworkGame(on, state, *network, play), place));
      on.leave();
      return status;
    } catch (const ProgramExit&) {
      on.leave();
      throw;
    }
  } catch (const ProgramExit& exit) {
    return exit.status;
  } catch (const std::exception& error) {
    say(error.what());
    return 1;
  }
}

}  // namespace

std::string hostOfLink(std::string_view linkBase) {
  const std::size_t scheme = linkBase.find("://");
  std::string_view rest = scheme == std::string_view::npos ? linkBase : linkBase.substr(scheme + 3);
  rest = rest.substr(0, rest.find('/'));
  if (rest.starts_with('[')) return std::string{rest.substr(1, rest.find(']') - 1)};
  return std::string{rest.substr(0, rest.find(':'))};
}

int playOverNetwork(const Backend& backend, const NetworkOptions& options, std::ostream& out,
                    std::ostream& errors) {
  NetworkOptions asked = options;
  for (int hop = 0;; ++hop) {
    try {
      return playOnce(backend, asked, out, errors);
    } catch (const NetworkSentElsewhere& sent) {
      const std::string link = sent.linkBase + "/#" + joinCodeText(sent.code);
      if (hop == kMostServersSentTo) {
        errors << "korva: the servers sent this machine on " << hop + 1
               << " times; the last time to " << link << std::endl;
        return 1;
      }
      errors << "korva: the session is on another server: joining " << link << std::endl;
      asked.joinAddress = hostOfLink(sent.linkBase);
      asked.joinPort = sent.port;
      asked.code = sent.code;
      asked.ask = SessionAsk::ByCode;
    }
  }
}

}  // namespace korva
