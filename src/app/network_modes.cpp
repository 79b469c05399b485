// Network play on the backend's machine and network.
#include "app/network_modes.h"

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

namespace {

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
        const auto addresses = reachableAddresses(systemInterfaceAddresses());
        const auto links = hostLinks(addresses, options.secure, listening.port, play.setup.code);
        const auto watchLinks =
            hostLinks(addresses, options.secure, listening.port, play.setup.code, true);
        for (std::size_t i = 0; i < links.size(); ++i) {
          lines.write("link " + links[i]);
          lines.write("watch " + watchLinks[i]);
        }
        play.title.link = links.front();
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
      return endPlace(playNetworkGame(on, state, *network, play), place);
    }
    play.holdEnding = true;
    try {
      const int status = endPlace(playNetworkGame(on, state, *network, play), place);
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
