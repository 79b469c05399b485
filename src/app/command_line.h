// The program's command line: its options and what a run was asked to do.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "platform/option_parser.h"

namespace korva {

inline constexpr int kUsageExitStatus = 2;
// The port a host listens on unless told another, and a joiner connects to.
inline constexpr std::uint16_t kDefaultPort = 25800;

struct CommandLine {
  bool help = false;
  bool version = false;
  bool checkData = false;
  bool fullScreen = true;
  std::optional<std::string> recordFile{};
  std::optional<std::string> replayFile{};
  // A recording to print the page's link for, and the page it opens (the build's own unless
  // given).
  std::optional<std::string> shareFile{};
  std::optional<std::string> pageAddress{};
  bool headless = false;
  std::optional<long> rounds{};
  std::optional<std::uint64_t> seed{};
  // Network play: hosting (on a port), or joining or watching a host, with its code.
  bool host = false;
  bool watch = false;  // joinAddress is the host watched
  std::optional<std::uint16_t> port{};
  std::optional<std::string> joinAddress{};
  std::uint16_t joinPort = kDefaultPort;
  std::optional<std::uint64_t> code{};
  std::optional<std::uint64_t> randomKeys{};
  std::optional<int> machines{};
  // A host's: how far behind the players its watchers are shown the game, in seconds.
  std::optional<long> watchDelay{};
  // A host's: after the session, its page and the session's replay stay served for the time a
  // replay is kept.
  bool keepReplay = false;
  // The riders' keys asked for in the window and kept in the settings file.
  bool chooseKeys = false;
  // The sound's volume, 0 to 100, for this game and kept in the settings file for the next.
  std::optional<int> volume{};
  // Headless rounds rolled back every so many steps, each checksum compared.
  std::optional<long> syncTest{};
  // A host's page and WebSocket over https and wss: its certificate and key (PEM), both or none.
  std::optional<std::string> tlsCertificate{};
  std::optional<std::string> tlsKey{};
  // A session server: any number of sessions on one port, its limits, where it keeps their
  // recordings, and where players reach it.
  bool serve = false;
  std::optional<int> maxSessions{};
  std::optional<int> maxNewSessions{};
  std::optional<int> maxMachines{};
  std::optional<std::string> recordings{};
  std::optional<std::string> publicUrl{};
  // A server of a fleet: the Redis store of the fleet's shared directory
  // (redis://[:PASSWORD@]HOST:PORT), and the region its lobby names it by.
  std::optional<std::string> directory{};
  std::optional<std::string> region{};
  // Asks the session server on this machine whether it is well.
  bool health = false;
  // Joining a session server: a new session of this machine's own, or any public one.
  bool newSession = false;
  bool quickPlay = false;
  // The name browsers reach the host by (a host behind a name, or behind a proxy), lower case.
  std::optional<std::string> hostName{};
};

// The longest region name a server may be given.
inline constexpr std::size_t kLongestRegion = 32;

// The most sessions a server may be told to hold: four machines each fill ENet's connections.
inline constexpr int kMostServerSessions = 1000;
// The longest a host may keep its watchers behind its players, in seconds (an hour).
inline constexpr long kLongestWatchDelaySeconds = 3600;

// The most rounds a headless run may be asked for.
inline constexpr long kMostHeadlessRounds = 100000000;

// The game's options, in the order --help lists them.
std::span<const OptionRow<CommandLine>> gameOptions();

std::variant<CommandLine, UsageError> parseCommandLine(std::span<const std::string_view> arguments);

// What --help prints.
std::string fullUsage();
// What a refused command line prints after the reason: one line of options and a pointer to
// --help.
std::string shortUsage();
// What --version prints.
std::string versionText();

}  // namespace korva
