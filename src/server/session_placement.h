// Where a machine that asks for a session goes, and what a server says of itself: its load and
// its public sessions waiting, as an entry a shared directory of many servers could hold. Today
// the server's own sessions answer; a directory answers the same questions across servers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "net/wire.h"

namespace korva {

// A public session still on its title with a place for another machine.
struct WaitingSession {
  std::uint64_t code = 0;
  int machines = 0;
  double waitedSeconds = 0;
};

// A session the server holds, as it tells a directory of it.
struct HeldSession {
  std::uint64_t code = 0;
  bool listed = false;   // public: quick play fills it
  bool waiting = false;  // on its title with a place for another machine
  int machines = 0;      // those handed it, let in or not yet
  double ageSeconds = 0;
};

// A server as a directory would list it.
struct ServerEntry {
  std::string linkBase;  // where its sessions' links begin
  std::string gameVersion;
  int sessions = 0;
  int mostSessions = 0;
  int machines = 0;
  // The quick-play sessions waiting for machines, those with the most first, then the longest
  // waiting.
  std::vector<WaitingSession> waiting;
  // Every session it holds, private ones included.
  std::vector<HeldSession> held;
};

// The answer for one machine: into the session with this code, into a new one opened here
// (with the code a directory kept for it, when `code` is not 0), to the server of a fleet that
// holds the session or was given it, or turned away at a limit (with the limit's figure).
struct Placement {
  enum class Kind { Join, OpenHere, Elsewhere, Refused };
  Kind kind = Kind::Refused;
  std::uint64_t code = 0;
  RefusalReason refusal = RefusalReason::ServerFull;
  std::uint32_t limit = 0;
  // OpenHere by a code the directory kept: whether the session is public.
  bool publicSession = false;
  // Elsewhere: that server's link base, and its port for desktops.
  std::string linkBase = {};
  std::uint16_t port = 0;
};

class SessionPlacement {
 public:
  virtual ~SessionPlacement() = default;
  // A machine at `address` asks for a new session of its own, or for any public one (quick
  // play).
  virtual Placement place(SessionAsk ask, const std::string& address) = 0;
  // A machine asks by code for a session this server does not hold: it may be on another server
  // of a fleet (Elsewhere), or kept for this one (OpenHere); else it is a wrong code.
  virtual Placement find(std::uint64_t code, const std::string& address) {
    (void)code;
    (void)address;
    return {Placement::Kind::Refused, 0, RefusalReason::WrongCode, 0};
  }
  // A machine from `address` comes by code into this server's public session, which has
  // `placed` machines: false when its free places are held for machines on their way.
  virtual bool seat(std::uint64_t code, int placed, const std::string& address) {
    (void)code;
    (void)placed;
    (void)address;
    return true;
  }
};

// The server's own sessions as they stand: quick play takes the waiting session with the most
// machines (the longest waiting of those), else opens one; a new session is opened while the
// server holds fewer than its most.
Placement placeOnServer(SessionAsk ask, const ServerEntry& server);

}  // namespace korva
