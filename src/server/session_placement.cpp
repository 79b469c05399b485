// Placing a machine among the server's own sessions.
#include "server/session_placement.h"

namespace korva {

Placement placeOnServer(SessionAsk ask, const ServerEntry& server) {
  if (ask == SessionAsk::QuickPlay && !server.waiting.empty()) {
    return {Placement::Kind::Join, server.waiting.front().code};
  }
  if (server.sessions >= server.mostSessions) {
    return {Placement::Kind::Refused, 0, RefusalReason::ServerFull,
            static_cast<std::uint32_t>(server.mostSessions)};
  }
  return {Placement::Kind::OpenHere};
}

}  // namespace korva
