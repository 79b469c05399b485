// Network play as the program runs it: on the backend's machine (a window, or headless) over its
// network, hosting or joining.
#pragma once

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "net/wire.h"
#include "platform/kept_replays.h"
#include "platform/machine.h"

namespace korva {

struct NetworkOptions {
  std::vector<std::filesystem::path> glyphFolders;
  // Hosting on `port`, or joining (or only watching) `joinAddress`:`joinPort` with `code`.
  bool hosting = false;
  bool watching = false;
  std::uint16_t port = 0;
  std::string joinAddress;
  std::uint16_t joinPort = 0;
  std::uint64_t code = 0;
  // A joiner's ask of a session server: a new session, quick play, or (by code) the one named.
  SessionAsk ask = SessionAsk::ByCode;
  // A joiner's: where its places in sessions are kept (kept_place.h); empty: nowhere.
  std::filesystem::path placesFolder{};
  // The host's.
  std::optional<std::uint64_t> seed;
  std::optional<long> watchDelaySeconds;
  std::optional<long> rounds;
  int machinesToStart = 2;
  std::optional<std::uint64_t> randomKeys;
  std::optional<std::string> recordFile;
  // A host serving browsers: its links are https under TLS, and when the page's folder was not
  // found (empty), the folders searched for it are named once.
  bool servesBrowsers = false;
  // The name browsers reach the host by, when given: its link comes first.
  std::optional<std::string> hostName{};
  bool secure = false;
  std::filesystem::path siteFolder{};
  std::vector<std::filesystem::path> siteSearched{};
  // KORVA_WEB_DIR as given, and what is wrong with it when the host cannot serve the page
  // from it (data_folders.h).
  std::optional<std::string> webDir{};
  std::optional<std::string> webDirTrouble{};
  // Where a host serving browsers keeps the session's recording for its short link (the web
  // side serves it from there); none: no short link. With `keepReplay` the host goes on
  // serving it after the session, for the time a replay is kept.
  KeptReplays* keptReplays = nullptr;
  bool keepReplay = false;
};

// The links a host hands out, one for each address: "http://192.0.2.7:25800/#K7QMX-9RTBH"
// to play, and with `watching`, "http://192.0.2.7:25800/#watch-K7QMX-9RTBH" to watch.
std::vector<std::string> hostLinks(const std::vector<std::string>& addresses, bool secure,
                                   std::uint16_t port, std::uint64_t code, bool watching = false);

// A session server may send a joining machine on to another server of its fleet; a machine
// sent on more often than this gives up, since servers that keep sending it round never agree.
inline constexpr int kMostServersSentTo = 3;

// The host of a server's link base: "eu.korva.example.org" of "https://eu.korva.example.org",
// "::1" of "http://[::1]:25800".
std::string hostOfLink(std::string_view linkBase);

// A kept replay's short links, one for each address: "http://192.0.2.7:25800/replay/NAME".
std::vector<std::string> replayLinks(const std::vector<std::string>& addresses, bool secure,
                                     std::uint16_t port, const ReplayName& name);

// The program's exit status. The host prints "port P" and "code C" on `out` first of all, then
// for each of its addresses a line "link L" and a line "watch W" with the links to play and to
// watch; with a short link, once the session is over, a line "replay R" for each address. A
// joiner sent on by a session server joins where it was sent (saying so), up to
// kMostServersSentTo times.
int playOverNetwork(const Backend& backend, const NetworkOptions& options, std::ostream& out,
                    std::ostream& errors);

}  // namespace korva
