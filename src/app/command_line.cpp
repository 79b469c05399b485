// The game's options.
#include "app/command_line.h"

#include <array>
#include <cstdint>
#include <utility>

#include "app/share_link.h"
#include "core/version.h"
#include "net/join_code.h"
#include "net/rollback.h"
#include "net/wire.h"
#include "platform/decimal_number.h"
#include "platform/directory_address.h"

namespace korva {
namespace {

using Row = OptionRow<CommandLine>;

// A DNS name or an IPv4 address: labels of letters, digits and inner hyphens, dot apart; in
// lower case, as names compare.
std::optional<std::string> hostNameFrom(std::string_view text) {
  if (text.empty() || text.size() > 253) return std::nullopt;
  std::string name;
  std::size_t label = 0;
  for (const char c : text) {
    const bool letterOrDigit =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (c == '.') {
      if (label == 0 || name.back() == '-') return std::nullopt;
      label = 0;
    } else if (c == '-') {
      if (label == 0) return std::nullopt;
      ++label;
    } else if (letterOrDigit) {
      ++label;
    } else {
      return std::nullopt;
    }
    if (label > 63) return std::nullopt;
    name.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
  }
  if (label == 0 || name.back() == '-') return std::nullopt;
  return name;
}

// HOST[:PORT] of a machine to join or watch.
std::optional<std::string> takeHostAddress(CommandLine& line, std::string_view text) {
  // An IPv6 address has colons of its own, bracketed or not; ENet 1.3 has no IPv6.
  if (text.starts_with('[') || text.find(':') != text.rfind(':')) {
    return "network play speaks IPv4 only; use a name or an IPv4 address";
  }
  std::string_view address = text;
  const std::size_t colon = text.rfind(':');
  if (colon != std::string_view::npos) {
    const std::string_view portText = text.substr(colon + 1);
    const auto port = parseDecimal<std::uint16_t>(portText, 1, UINT16_MAX);
    if (!port) return decimalRefusal<std::uint16_t>("PORT", portText, 1, UINT16_MAX);
    line.joinPort = *port;
    address = text.substr(0, colon);
  }
  if (address.empty() || address.size() > 253 ||
      address.find_first_of(" :/") != std::string_view::npos) {
    return "HOST must be a machine's name or address";
  }
  if (line.joinAddress) return "a machine joins or watches one session";
  line.joinAddress = std::string{address};
  return std::nullopt;
}

const std::array kGameOptions{
    Row{"--help", "", "show this help and exit",
        [](CommandLine& line, std::string_view) -> std::optional<std::string> {
          line.help = true;
          return std::nullopt;
        }},
    Row{"--version", "", "show the game's version and exit",
        [](CommandLine& line, std::string_view) -> std::optional<std::string> {
          line.version = true;
          return std::nullopt;
        }},
    Row{"--check-data", "", "load the digit files without opening a window, say where they are",
        [](CommandLine& line, std::string_view) -> std::optional<std::string> {
          line.checkData = true;
          return std::nullopt;
        }},
    Row{"--window", "", "start in a window instead of full screen",
        [](CommandLine& line, std::string_view) -> std::optional<std::string> {
          line.fullScreen = false;
          return std::nullopt;
        }},
    Row{"--keys", "", "choose each rider's keys in the window; kept for every game after",
        [](CommandLine& line, std::string_view) -> std::optional<std::string> {
          line.chooseKeys = true;
          return std::nullopt;
        }},
    Row{"--volume", "N", "play the sound at N of 100 (0: silent); kept for every game after",
        [](CommandLine& line, std::string_view text) -> std::optional<std::string> {
          line.volume = parseDecimal<int>(text, 0, 100);
          if (!line.volume) return decimalRefusal<int>("N", text, 0, 100);
          return std::nullopt;
        }},
    Row{"--record", "FILE", "play as usual and keep the session in FILE, to replay later",
        [](CommandLine& line, std::string_view file) -> std::optional<std::string> {
          line.recordFile = std::string{file};
          return std::nullopt;
        }},
    Row{"--replay", "FILE", "show the session kept in FILE as it was played",
        [](CommandLine& line, std::string_view file) -> std::optional<std::string> {
          line.replayFile = std::string{file};
          return std::nullopt;
        }},
    Row{"--share", "FILE", "print a link to the page that replays the session kept in FILE",
        [](CommandLine& line, std::string_view file) -> std::optional<std::string> {
          line.shareFile = std::string{file};
          return std::nullopt;
        }},
    Row{"--page", "URL", "with --share: the page the link opens (http:// or https://)",
        [](CommandLine& line, std::string_view text) -> std::optional<std::string> {
          if (!isPageAddress(text)) {
            return "URL must be a page's http:// or https:// address, with no # or spaces";
          }
          line.pageAddress = std::string{text};
          return std::nullopt;
        }},
    Row{"--headless", "",
        "no window, no sound, no waits (over the network: its pace); a line a round",
        [](CommandLine& line, std::string_view) -> std::optional<std::string> {
          line.headless = true;
          return std::nullopt;
        }},
    Row{"--rounds", "N", "headless: play N computer-only rounds; host: end the session after N",
        [](CommandLine& line, std::string_view text) -> std::optional<std::string> {
          line.rounds = parseDecimal<long>(text, 1, kMostHeadlessRounds);
          if (!line.rounds) return decimalRefusal<long>("N", text, 1, kMostHeadlessRounds);
          return std::nullopt;
        }},
    Row{"--seed", "S", "seed the computer pilot with S instead of the time of day",
        [](CommandLine& line, std::string_view text) -> std::optional<std::string> {
          line.seed = parseDecimal<std::uint64_t>(text, 0, UINT64_MAX);
          if (!line.seed) return decimalRefusal<std::uint64_t>("S", text, 0, UINT64_MAX);
          return std::nullopt;
        }},
    Row{"--host", "", "open a network session for other machines to join",
        [](CommandLine& line, std::string_view) -> std::optional<std::string> {
          line.host = true;
          return std::nullopt;
        }},
    Row{"--port", "P", "host on UDP and TCP port P (25800 unless given; 0: any free port)",
        [](CommandLine& line, std::string_view text) -> std::optional<std::string> {
          line.port = parseDecimal<std::uint16_t>(text, 0, UINT16_MAX);
          if (!line.port) return decimalRefusal<std::uint16_t>("P", text, 0, UINT16_MAX);
          return std::nullopt;
        }},
    Row{"--join", "HOST[:PORT]", "join the network session at HOST (port 25800 unless given)",
        [](CommandLine& line, std::string_view text) { return takeHostAddress(line, text); }},
    Row{"--watch", "HOST[:PORT]", "watch the network session at HOST without playing in it",
        [](CommandLine& line, std::string_view text) -> std::optional<std::string> {
          line.watch = true;
          return takeHostAddress(line, text);
        }},
    Row{"--code", "CODE", "the session code the host shows, to join or watch with",
        [](CommandLine& line, std::string_view text) -> std::optional<std::string> {
          line.code = parseJoinCode(text);
          if (!line.code) return "CODE must be the ten letters and digits the host shows";
          return std::nullopt;
        }},
    Row{"--random-keys", "SEED",
        "network play, headless rounds: type random rider keys at random steps",
        [](CommandLine& line, std::string_view text) -> std::optional<std::string> {
          line.randomKeys = parseDecimal<std::uint64_t>(text, 0, UINT64_MAX);
          if (!line.randomKeys) return decimalRefusal<std::uint64_t>("SEED", text, 0, UINT64_MAX);
          return std::nullopt;
        }},
    Row{"--sync-test", "N",
        "headless rounds: roll back every N steps (1 to 30) and compare every checksum",
        [](CommandLine& line, std::string_view text) -> std::optional<std::string> {
          line.syncTest = parseDecimal<long>(text, 1, kMostRollbackWindow);
          if (!line.syncTest) {
            return "N must be a whole number from 1 to " + std::to_string(kMostRollbackWindow);
          }
          return std::nullopt;
        }},
    Row{"--machines", "N", "headless host: begin once N machines (itself too) are in",
        [](CommandLine& line, std::string_view text) -> std::optional<std::string> {
          line.machines = parseDecimal<int>(text, 1, kMostMachines);
          if (!line.machines) return decimalRefusal<int>("N", text, 1, kMostMachines);
          return std::nullopt;
        }},
    Row{"--watch-delay", "SECONDS",
        "host: show watchers the game SECONDS behind the players (1 unless given)",
        [](CommandLine& line, std::string_view text) -> std::optional<std::string> {
          line.watchDelay = parseDecimal<long>(text, 0, kLongestWatchDelaySeconds);
          if (!line.watchDelay) {
            return decimalRefusal<long>("SECONDS", text, 0, kLongestWatchDelaySeconds);
          }
          return std::nullopt;
        }},
    Row{"--keep-replay", "",
        "host: serve the session's replay at its short link for 30 minutes after it ends",
        [](CommandLine& line, std::string_view) -> std::optional<std::string> {
          line.keepReplay = true;
          return std::nullopt;
        }},
    Row{"--tls-cert", "FILE", "host: serve browsers https and wss with the certificate in FILE",
        [](CommandLine& line, std::string_view file) -> std::optional<std::string> {
          line.tlsCertificate = std::string{file};
          return std::nullopt;
        }},
    Row{"--tls-key", "FILE", "host: the private key of --tls-cert's certificate, in FILE",
        [](CommandLine& line, std::string_view file) -> std::optional<std::string> {
          line.tlsKey = std::string{file};
          return std::nullopt;
        }},
    Row{"--new", "", "join: open a new session of your own on the session server HOST",
        [](CommandLine& line, std::string_view) -> std::optional<std::string> {
          line.newSession = true;
          return std::nullopt;
        }},
    Row{"--quick", "", "join: quick play, any public session on the session server HOST",
        [](CommandLine& line, std::string_view) -> std::optional<std::string> {
          line.quickPlay = true;
          return std::nullopt;
        }},
    Row{"--serve", "", "run a session server: any number of sessions on one port, no window",
        [](CommandLine& line, std::string_view) -> std::optional<std::string> {
          line.serve = true;
          return std::nullopt;
        }},
    Row{"--max-sessions", "N", "server: hold at most N sessions at once (200 unless given)",
        [](CommandLine& line, std::string_view text) -> std::optional<std::string> {
          line.maxSessions = parseDecimal<int>(text, 1, kMostServerSessions);
          if (!line.maxSessions) {
            return "N must be a whole number from 1 to " + std::to_string(kMostServerSessions);
          }
          return std::nullopt;
        }},
    Row{"--max-new-sessions", "N", "server: at most N new sessions a minute from one address (10)",
        [](CommandLine& line, std::string_view text) -> std::optional<std::string> {
          line.maxNewSessions = parseDecimal<int>(text, 1, 1000);
          if (!line.maxNewSessions) return "N must be a whole number from 1 to 1000";
          return std::nullopt;
        }},
    Row{"--max-machines", "N", "server: at most N machines in sessions from one address (16)",
        [](CommandLine& line, std::string_view text) -> std::optional<std::string> {
          line.maxMachines = parseDecimal<int>(text, 1, 1000);
          if (!line.maxMachines) return "N must be a whole number from 1 to 1000";
          return std::nullopt;
        }},
    Row{"--recordings", "DIR", "server: keep each session's recording in the folder DIR",
        [](CommandLine& line, std::string_view folder) -> std::optional<std::string> {
          line.recordings = std::string{folder};
          return std::nullopt;
        }},
    Row{"--public-url", "URL",
        "server: where players reach it, for its links (https://korva.example.org)",
        [](CommandLine& line, std::string_view text) -> std::optional<std::string> {
          const bool schemed = text.starts_with("http://") || text.starts_with("https://");
          const std::string_view rest = text.substr(text.find("//") + 2);
          // The links are the URL, "/#" and a code: nothing of its own after the host and port.
          if (!schemed || rest.empty() || text.size() > kLongestLinkBase ||
              rest.find_first_of("/?#@ ") != std::string_view::npos) {
            return "URL must be http:// or https:// and a name (and port), such as "
                   "https://korva.example.org";
          }
          line.publicUrl = std::string{text};
          return std::nullopt;
        }},
    Row{"--directory", "URL",
        "server: share a lobby with the fleet's servers in the Redis store at URL, "
        "redis://[:PASSWORD@]HOST:PORT (or KORVA_DIRECTORY)",
        [](CommandLine& line, std::string_view text) -> std::optional<std::string> {
          const auto read = readDirectoryAddress(text);
          if (const auto* mistake = std::get_if<std::string>(&read)) return *mistake;
          line.directory = std::string{text};
          return std::nullopt;
        }},
    Row{"--region", "NAME", "server: the region the lobby names it by (eu-west)",
        [](CommandLine& line, std::string_view text) -> std::optional<std::string> {
          if (text.empty() || text.size() > kLongestRegion ||
              text.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                     "0123456789 ._-") != std::string_view::npos) {
            return "NAME must be 1 to " + std::to_string(kLongestRegion) +
                   " letters, digits, spaces, dots, dashes or underscores";
          }
          line.region = std::string{text};
          return std::nullopt;
        }},
    Row{"--health", "",
        "ask the session server on this machine (on --port P) whether it is well: exit 0 if so",
        [](CommandLine& line, std::string_view) -> std::optional<std::string> {
          line.health = true;
          return std::nullopt;
        }},
    Row{"--host-name", "NAME",
        "host: browsers reach this host as NAME; its link comes first, its page is let in",
        [](CommandLine& line, std::string_view text) -> std::optional<std::string> {
          line.hostName = hostNameFrom(text);
          if (!line.hostName)
            return "NAME must be a machine's name or IPv4 address, without a port";
          return std::nullopt;
        }},
};

// The options that make sense only together, or never together.
std::optional<std::string> serverMismatch(const CommandLine& line) {
  const bool serverOnly = line.maxSessions || line.maxNewSessions || line.maxMachines ||
                          line.recordings || line.publicUrl || line.directory || line.region;
  if (line.health) {
    if (line.serve || line.host || line.joinAddress || line.headless || serverOnly) {
      return "--health asks a running server, with --port P at most";
    }
    return std::nullopt;
  }
  if (!line.serve) {
    if (serverOnly) {
      return "--max-sessions, --max-new-sessions, --max-machines, --recordings, --public-url, "
             "--directory and --region are for --serve";
    }
    return std::nullopt;
  }
  if (line.host || line.joinAddress) return "a machine either serves, hosts or joins";
  if (line.replayFile || line.recordFile || line.checkData) {
    return "a session server plays and records only its sessions (--recordings DIR)";
  }
  if (line.seed || line.rounds || line.machines || line.randomKeys) {
    return "a session server's sessions begin as their players start them, each on a seed of "
           "its own";
  }
  return std::nullopt;
}

std::optional<std::string> mismatch(const CommandLine& line) {
  if (auto problem = serverMismatch(line)) return problem;
  const bool network = line.host || line.joinAddress;
  if (line.pageAddress && !line.shareFile) return "--page is for --share";
  if (line.shareFile && (line.replayFile || line.recordFile || line.headless || line.rounds ||
                         line.seed || line.checkData || network || !line.fullScreen)) {
    return "--share only prints a recording's link";
  }
  if (line.replayFile && line.recordFile) return "--replay and --record cannot be used together";
  if (line.replayFile && (line.rounds || line.seed)) {
    return "a replay takes its rounds and seed from its file";
  }
  if (line.replayFile && network) return "a replay is watched alone, not over the network";
  if (line.headless && !line.replayFile && !line.rounds && !network && !line.serve) {
    return "--headless needs --replay FILE, --rounds N, --host or --join";
  }
  if (line.rounds && !line.headless) return "--rounds is for --headless runs";
  // Quietly dropping --window would leave a player wondering where the window went.
  if (!line.fullScreen && line.headless) {
    return "--headless runs with no window: --window cannot go with it";
  }
  if (line.chooseKeys &&
      (line.help || line.version || line.checkData || line.recordFile || line.replayFile ||
       line.headless || line.rounds || line.seed || network || line.randomKeys || line.volume ||
       line.machines || line.tlsCertificate || line.tlsKey || line.shareFile || line.syncTest)) {
    return "--keys only chooses the keys: --window alone goes with it";
  }
  if (line.volume && (line.headless || line.checkData || line.shareFile)) {
    return std::string{line.headless    ? "--headless"
                       : line.checkData ? "--check-data"
                                        : "--share"} +
           " plays no sound: --volume cannot go with it";
  }
  if (line.checkData && (line.replayFile || line.recordFile || line.headless || network)) {
    return "--check-data only checks the data";
  }
  if (line.host && line.joinAddress) {
    return line.watch ? "a machine either hosts or watches" : "a machine either hosts or joins";
  }
  if (line.port && !line.host && !line.serve && !line.health) {
    return "--port is for --host; a joining machine puts it in --join";
  }
  if ((line.newSession || line.quickPlay) && !line.joinAddress) {
    return "--new and --quick are for --join SERVER";
  }
  if (line.newSession && line.quickPlay) return "a machine asks for a new session or quick play";
  if ((line.newSession || line.quickPlay) && line.code) {
    return "--code joins a session it names; --new and --quick ask the server for one";
  }
  if ((line.newSession || line.quickPlay) && line.watch) {
    return "a watcher watches a session it names: --watch takes --code";
  }
  if (line.joinAddress && !line.code && !line.newSession && !line.quickPlay) {
    return line.watch ? "--watch needs the host's --code"
                      : "--join needs the host's --code (or, on a session server, --new or "
                        "--quick)";
  }
  if (line.code && !line.joinAddress) return "--code is for --join or --watch";
  if (line.watchDelay && !line.host) return "--watch-delay is for --host";
  if (line.keepReplay && !line.host) return "--keep-replay is for --host";
  if (line.watch && line.randomKeys) return "a watcher's keys steer nothing: no --random-keys";
  if (line.joinAddress && (line.seed || line.rounds)) {
    return "a joining machine plays the host's seed and rounds";
  }
  if (line.host && line.rounds && *line.rounds > static_cast<long>(kMostSessionRounds)) {
    return "a network session has at most " + std::to_string(kMostSessionRounds) + " rounds";
  }
  const bool headlessRounds = line.headless && line.rounds && !line.replayFile && !network;
  if (line.randomKeys && !network && !headlessRounds) {
    return "--random-keys is for network play and --headless --rounds";
  }
  if (line.syncTest && !headlessRounds) return "--sync-test needs --headless and --rounds N";
  if (line.syncTest && line.recordFile) return "a sync test keeps no recording";
  if (line.machines && !(line.host && line.headless)) return "--machines is for --host --headless";
  if ((line.tlsCertificate || line.tlsKey) && !line.host && !line.serve)
    return "--tls-cert and --tls-key are for --host and --serve";
  if (line.tlsCertificate.has_value() != line.tlsKey.has_value()) {
    return "--tls-cert and --tls-key go together: give both or neither";
  }
  if (line.hostName && !line.host) return "--host-name is for --host";
  return std::nullopt;
}

}  // namespace

std::span<const OptionRow<CommandLine>> gameOptions() {
  return kGameOptions;
}

std::variant<CommandLine, UsageError> parseCommandLine(
    std::span<const std::string_view> arguments) {
  auto parsed = parseOptions(arguments, gameOptions());
  if (const auto* line = std::get_if<CommandLine>(&parsed)) {
    if (auto problem = mismatch(*line)) return UsageError{std::move(*problem)};
  }
  return parsed;
}

std::string fullUsage() {
  return "Usage: korva [OPTION]...\n"
         "Four-player arcade trail game for one screen and one shared keyboard.\n"
         "\n" +
         optionHelp(gameOptions()) +
         "\n"
         "Escape during a round ends the game; Alt+Enter switches between full screen and a\n"
         "window. The digit files d0.dat to d9.dat are searched for in $KORVA_DATA_DIR, the\n"
         "game's installed data folder and the working directory, in that order. The riders'\n"
         "keys and the volume are kept in $XDG_CONFIG_HOME/korva/settings (~/.config/korva/\n"
         "settings), read by every game with a window. See korva(6) for the keys and the file.\n";
}

std::string shortUsage() {
  return "Usage: korva " + optionSummary(gameOptions()) + "\nTry 'korva --help' for more.\n";
}

std::string versionText() {
  return "korva " + std::string{kGameVersion} + "\n";
}

}  // namespace korva
