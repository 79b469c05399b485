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
};

// The answer for one machine: into the session with this code, into a new one opened here, or
// turned away at a limit (with the limit's figure).
struct Placement {
  enum class Kind { Join, OpenHere, Refused };
  Kind kind = Kind::Refused;
  std::uint64_t code = 0;
  RefusalReason refusal = RefusalReason::ServerFull;
  std::uint32_t limit = 0;
};

class SessionPlacement {
 public:
  virtual ~SessionPlacement() = default;
  // A machine asks for a new session of its own, or for any public one (quick play).
  virtual Placement place(SessionAsk ask) = 0;
};

// The server's own sessions as they stand: quick play takes the waiting session with the most
// machines (the longest waiting of those), else opens one; a new session is opened while the
// server holds fewer than its most.
Placement placeOnServer(SessionAsk ask, const ServerEntry& server);

}  // namespace korva
