// The session server as the program runs it: on ENet and the web side with one port, until a
// stop signal, telling systemd when it is ready and that it is alive, one line in its log for
// each event.
#pragma once

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/directory_address.h"
#include "platform/service_manager.h"
#include "platform/stop_signals.h"
#include "platform/websocket/websocket_server.h"
#include "server/game_server.h"

namespace korva {

struct ServeOptions {
  std::uint16_t port = 0;
  ServerLimits limits;
  std::optional<std::filesystem::path> recordings;
  // Where players reach the server ("https://korva.example.org"); empty: its first address.
  std::string publicUrl;
  std::vector<std::filesystem::path> glyphFolders;
  // The web side: the page's folder, https.
  WebServerOptions web;
  std::vector<std::filesystem::path> siteSearched;
  // A server of a fleet: the fleet's shared directory, and the region its lobby names it by.
  std::optional<DirectoryAddress> directory;
  std::string region;
};

// The directory a server is to share: the one --directory names, else KORVA_DIRECTORY's when it
// is set and not empty, else none; or what is wrong with the address (never showing its
// password).
std::variant<std::optional<DirectoryAddress>, std::string> directoryToServe(
    const std::optional<std::string>& option);

// korva --health: asks the session server on this machine's `port` whether it is well, and says
// its answer. 0 when it is, 1 when it is not or does not answer.
int askServerHealth(std::uint16_t port, std::ostream& out, std::ostream& errors);

// The link base a server gives out when it is not told one: http(s)://ADDRESS:PORT.
std::string serverLinkBase(const std::vector<std::string>& addresses, bool secure,
                           std::uint16_t port);

// Serves until a stop signal. Prints "port P" and "link BASE" on `out` first of all; the log
// goes to `errors`. Returns the program's exit status: 0 once a signal stopped it, 1 when it
// cannot start.
int serveSessions(const ServeOptions& options, const StopSignals& signals, ServiceManager& service,
                  std::ostream& out, std::ostream& errors);

}  // namespace korva
