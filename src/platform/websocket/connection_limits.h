// How many connections the host's web side holds, from one address and in all, and which one
// gives way for a newcomer: page visits are counted apart from machines, so a household behind
// one address (every home playing on a server) loads its pages and plays its four machines at
// once, while a flood from one address can neither lock the others out nor push out what is
// busy.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace korva::web_side {

struct ConnectionLimits {
  std::size_t inAll = 0;
  std::size_t visitsPerAddress = 0;
  std::size_t machinesPerAddress = 0;
};

// A household of four players: four browsers, each opening the six connections a browser opens
// to one host at most for the page's files and a seventh for its machine (a visit until it is
// let in), with room to spare; four machines with as many again on their way in or out (a tab
// reloaded while its last socket still closes).
inline constexpr ConnectionLimits kConnectionLimits{
    .inAll = 64, .visitsPerAddress = 32, .machinesPerAddress = 8};

// One connection as the limits see it.
struct ConnectionPlace {
  std::string address;   // the client's address, without its port
  bool machine = false;  // a machine's WebSocket; otherwise a visit for the page's files
  // May give way: a visit between two requests (or before its first), a machine that has not
  // said a word yet. A visit reading a request or sending an answer, and a machine that has
  // spoken, never give way.
  bool idle = false;
};

struct Room {
  bool refused = false;
  std::optional<std::size_t> pushOut;  // the place, in `places`, to end first
};

// Room for a newcomer from `address` among `places` (oldest first; the newcomer not among
// them): a new visit, or, with `machine`, a visit that asks to become a machine. The oldest
// idle place of the kind and address that is at its share gives way; in all, the oldest idle
// visit and then the oldest idle machine from anywhere. Refused when none may.
Room roomFor(std::span<const ConnectionPlace> places, std::string_view address, bool machine,
             const ConnectionLimits& limits = kConnectionLimits);

}  // namespace korva::web_side
