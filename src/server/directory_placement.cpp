// Placing machines through the fleet's directory.
#include "server/directory_placement.h"

#include <utility>

#include "net/join_code.h"

namespace korva {
namespace {

// A new session's code that the directory says is taken is drawn again this often.
constexpr int kCodeTries = 3;

std::uint64_t freshCode(const ServerEntry& entry) {
  for (;;) {
    const std::uint64_t code = newJoinCode();
    bool held = false;
    for (const HeldSession& session : entry.held) held = held || session.code == code;
    if (!held) return code;
  }
}

int placedIn(const ServerEntry& entry, std::uint64_t code) {
  for (const HeldSession& session : entry.held) {
    if (session.code == code) return session.machines;
  }
  return 0;
}

Placement everyServerFull(const ServerEntry& entry) {
  return {Placement::Kind::Refused, 0, RefusalReason::ServerFull,
          static_cast<std::uint32_t>(entry.mostSessions)};
}

}  // namespace

DirectoryPlacement::DirectoryPlacement(DirectoryKeeper& keeper, FleetServer self,
                                       std::function<ServerEntry()> entry)
    : keeper_(keeper), self_(std::move(self)), entry_(std::move(entry)) {}

Placement DirectoryPlacement::elsewhere(std::uint64_t code, const std::string& linkBase,
                                        std::uint16_t port) const {
  Placement placement{Placement::Kind::Elsewhere, code, RefusalReason::ServerFull, 0};
  placement.linkBase = linkBase;
  placement.port = port;
  return placement;
}

Placement DirectoryPlacement::place(SessionAsk ask, const std::string& address) {
  const ServerEntry entry = entry_();
  if (!keeper_.reachable()) return placeOnServer(ask, entry);
  return ask == SessionAsk::QuickPlay ? quickPlay(address, entry) : newSession(address, entry);
}

bool DirectoryPlacement::arrive(std::uint64_t code, int placed, const std::string& address) {
  DirectoryArrival arrival = DirectoryArrival::Unknown;
  const std::uint64_t revision = ++revision_;
  if (!keeper_.call([&](Directory& directory) {
        arrival = directory.arrive(self_.id, joinCodeText(code), address, placed, revision);
      })) {
    // The directory went meanwhile: the server's own count decides.
    return true;
  }
  // A session the directory lost (with the store) is this server's to fill as it sees.
  return arrival != DirectoryArrival::Full;
}

Placement DirectoryPlacement::quickPlay(const std::string& address, const ServerEntry& entry) {
  for (int attempt = 0; attempt < kCodeTries; ++attempt) {
    const std::uint64_t newCode = freshCode(entry);
    DirectorySeat seat;
    if (!keeper_.call([&](Directory& directory) {
          seat = directory.quickPlay({self_.id, self_.gameVersion, address, joinCodeText(newCode)});
        })) {
      return placeOnServer(SessionAsk::QuickPlay, entry);
    }
    if (seat.kind == DirectorySeat::Kind::CodeTaken) continue;
    if (seat.kind == DirectorySeat::Kind::Nowhere) return everyServerFull(entry);
    const auto code = parseJoinCode(seat.code);
    if (!code) return placeOnServer(SessionAsk::QuickPlay, entry);
    if (seat.serverId != self_.id) return elsewhere(*code, seat.linkBase, seat.port);
    const bool fresh = seat.kind == DirectorySeat::Kind::NewSession;
    if (!arrive(*code, fresh ? 0 : placedIn(entry, *code), address)) {
      return placeOnServer(SessionAsk::QuickPlay, entry);
    }
    if (fresh) return {Placement::Kind::OpenHere, *code, RefusalReason::ServerFull, 0, true};
    return {Placement::Kind::Join, *code, RefusalReason::ServerFull, 0};
  }
  return placeOnServer(SessionAsk::QuickPlay, entry);
}

Placement DirectoryPlacement::newSession(const std::string& address, const ServerEntry& entry) {
  // The server asked, unless it is full.
  const Placement here = placeOnServer(SessionAsk::NewSession, entry);
  if (here.kind != Placement::Kind::Refused) return here;
  for (int attempt = 0; attempt < kCodeTries; ++attempt) {
    DirectorySeat seat;
    const std::uint64_t newCode = freshCode(entry);
    if (!keeper_.call([&](Directory& directory) {
          seat = directory.newSessionElsewhere(
              {self_.id, self_.gameVersion, address, joinCodeText(newCode)});
        })) {
      return here;
    }
    if (seat.kind == DirectorySeat::Kind::CodeTaken) continue;
    const auto code = parseJoinCode(seat.code);
    if (seat.kind != DirectorySeat::Kind::NewSession || !code) return here;
    return elsewhere(*code, seat.linkBase, seat.port);
  }
  return here;
}

Placement DirectoryPlacement::find(std::uint64_t code, const std::string& address) {
  const Placement wrong{Placement::Kind::Refused, 0, RefusalReason::WrongCode, 0};
  if (!keeper_.reachable()) return wrong;
  DirectoryFind found;
  if (!keeper_.call(
          [&](Directory& directory) { found = directory.find(self_.id, joinCodeText(code)); })) {
    return wrong;
  }
  switch (found.kind) {
    case DirectoryFind::Kind::Elsewhere:
      return elsewhere(code, found.linkBase, found.port);
    case DirectoryFind::Kind::KeptHere:
      if (!arrive(code, 0, address)) {
        return {Placement::Kind::Refused, 0, RefusalReason::SessionFull, 0};
      }
      return {Placement::Kind::OpenHere, code, RefusalReason::ServerFull, 0,
              found.sessionKind == DirectorySessionKind::Public};
    case DirectoryFind::Kind::Unknown:
      break;
  }
  return wrong;
}

bool DirectoryPlacement::seat(std::uint64_t code, int placed, const std::string& address) {
  if (!keeper_.reachable()) return true;
  return arrive(code, placed, address);
}

void DirectoryPlacement::keep(const ServerEntry& entry) {
  DirectoryServer server{self_.id,          self_.linkBase, self_.port,         self_.region,
                         self_.gameVersion, entry.sessions, entry.mostSessions, entry.machines};
  std::vector<DirectorySession> sessions;
  std::map<std::uint64_t, Told> told;
  for (const HeldSession& held : entry.held) {
    Told now{held.machines, held.listed && held.waiting, 0};
    const auto before = told_.find(held.code);
    if (before != told_.end() && before->second.machines == now.machines &&
        before->second.waiting == now.waiting) {
      now.revision = before->second.revision;
    } else {
      now.revision = ++revision_;
    }
    told.emplace(held.code, now);
    sessions.push_back({joinCodeText(held.code),
                        held.listed ? DirectorySessionKind::Public : DirectorySessionKind::Private,
                        now.waiting, held.machines, now.revision,
                        std::chrono::milliseconds{static_cast<long long>(held.ageSeconds * 1000)}});
  }
  told_ = std::move(told);
  keeper_.tell(server, sessions);
}

}  // namespace korva
