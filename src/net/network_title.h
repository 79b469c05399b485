// The title of a network game: the game's own title with a status line beneath the key
// legend that says where the game stands and which machines are in it, kept up to date while the
// title waits for a key on any machine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "core/game.h"
#include "net/network_side.h"
#include "net/shared_waits.h"

namespace korva {

inline constexpr int kStatusRow = 30;

struct TitleStatus {
  std::uint16_t port = 0;   // the host's
  std::uint64_t code = 0;   // the host's
  int machinesToStart = 0;  // a host with nobody at it ends the title once this many are in
  // The host's first link, "http://192.0.2.7:25800/#K7QMX-9RTBH": its address, port and code
  // in one, which a browser opens and a desktop player reads the --join from. None: the port
  // and code are shown instead.
  std::string link;
  bool attended = true;  // a key at this machine ends the title
};

// The widest status line the screen's row holds: one short of its 80 columns, so printing
// never moves on to a new row (and scrolls the title).
inline constexpr std::size_t kStatusWidth = 79;

// The host's status line: "http://192.0.2.7:25800/#K7QMX-9RTBH  MACHINES 1 2  ANY KEY STARTS";
// "MACHINES 1-4 FULL" once four machines are in; "ANY KEY STARTS" once another machine has
// joined and a key here would start the session; "  3 WATCHING" after it while machines watch
// (shorter, "  3 WATCH" or "  +3", where the row has no room for it).
std::string hostStatusText(const TitleStatus& status, MachineSet machines, int watching = 0);
// A joiner's: "MACHINE 2 AT 192.0.2.7:25800  MACHINES 1 2", or "JOINING 192.0.2.7:25800 ..."
// until the host has let it in; the watchers after it as on the host.
std::string joinerStatusText(int machine, bool welcomed, const std::string& hostName,
                             MachineSet machines, int watching);
// A watcher's: "WATCHING 192.0.2.7:25800  MACHINES 1 2", the watchers after it as on the host.
std::string watcherStatusText(bool welcomed, const std::string& hostName, MachineSet machines,
                              int watching);

// A session server's machine's status line: "MACHINE 2  https://korva.example.org/#K7QMX-9RTBH
// MACHINES 1 2  STARTS IN 5", with the rule the server told: "ANY KEY STARTS" on the machine
// whose key starts the session (once another is in), "MACHINE 1 STARTS" on the others, and the
// seconds left while a quick-play session counts down. The machine's number gives way first
// when the link is long.
struct ServerTitle {
  std::string linkBase;
  std::uint64_t code = 0;
  MachineSet machines;
  TitleRule rule;
  int localMachine = 0;
  std::optional<Instant> startsAt;  // the countdown's end on this machine's clock
};
std::string serverStatusText(const ServerTitle& title, Instant now);

// The status line's text, the side's own (as above), with "  LINK UNSTEADY" after it while
// some machine is quiet.
std::string titleStatusText(const NetworkSide& side, const TitleStatus& status);

// Blanks the status line: the session it told of has ended.
void clearTitleStatus(TextGrid& text);

// The title, until a key on any machine (or the host's rule without a player) ends it.
void showNetworkTitle(Game& game, NetworkSide& side, SharedWaits& waits, const TitleStatus& status);

}  // namespace korva
