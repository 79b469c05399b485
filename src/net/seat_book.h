// The host's book of places: the token each machine that came to play was handed at its
// welcome, the number it plays as, and the place of a machine that went, kept for it a minute so
// that it, and only it by its token, comes back as the same machine. A token is good for one
// coming back: the machine is handed a fresh one each time it is let in, so a greeting seen on
// the network and sent again is refused.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "net/wire.h"
#include "platform/clock.h"
#include "platform/network.h"

namespace korva {

// A machine that went has its place kept this long.
inline constexpr Duration kPlaceKept = std::chrono::minutes{1};

class SeatBook {
 public:
  // Where tokens come from: the system's random source, or a test's own.
  using TokenSource = std::function<SeatToken()>;
  explicit SeatBook(TokenSource source);

  // A machine let in on `holder`, playing as `machine` (0 while it waits for a place, with the
  // number kept for it, if any, in `kept`): its fresh token.
  SeatToken let(Connection holder, int machine, int kept = 0);
  // The machine waiting on `holder` now plays as `machine`.
  void seat(Connection holder, int machine);
  // The machine on `holder` went at `now`: a machine that played (or came back to a kept
  // number) has that number kept for kPlaceKept; one that only waited leaves nothing.
  void went(Connection holder, Instant now);

  // What a token given back at a greeting is, found once: a token is spent by being given.
  struct Claim {
    enum class Kind {
      Unknown,  // never handed out, spent already, or another session's
      Held,     // its machine's connection is still here: the machine came back on a new one
      Kept,     // its machine went within kPlaceKept: `machine` is kept for it
      Lapsed,   // its machine went longer ago: it comes as a new machine
    };
    Kind kind = Kind::Unknown;
    Connection holder{};  // Held: the connection it came by before
    int machine = 0;      // Held, Kept: the number it played as (0: it only waited)
  };
  Claim claim(const SeatToken& token, Instant now);

  // The numbers kept for machines that went (within kPlaceKept) or that came back and wait:
  // no other machine may take them.
  MachineSet kept(Instant now) const;
  // The number kept for the machine waiting on `holder`; 0: none.
  int keptFor(Connection holder) const;

 private:
  struct Entry {
    SeatToken token;
    std::optional<Connection> holder;  // none once it went
    int machine = 0;                   // the number it plays as, or that is kept for it
    bool seated = false;
    std::optional<Instant> wentAt;
  };
  Entry* holding(Connection holder);
  const Entry* holding(Connection holder) const;

  TokenSource source_;
  std::vector<Entry> entries_;
};

// A fresh token from the system's random source.
SeatToken newSeatToken();

// Whether two tokens are the same, in a time that does not say how much of them is.
bool sameToken(const SeatToken& a, const SeatToken& b);

// A token as text to keep (32 lower-case hex digits), and back; none for any other text.
std::string seatTokenText(const SeatToken& token);
std::optional<SeatToken> parseSeatToken(std::string_view text);

}  // namespace korva
