// The server's sessions, its lobby and its limits.
#include "server/game_server.h"

#include <algorithm>
#include <array>
#include <ctime>
#include <utility>

#include "net/join_code.h"
#include "net/refusal_text.h"

namespace korva {
namespace {

// Events taken in one turn, so that a flood cannot keep the sessions from their turns.
constexpr int kEventsATurn = 1024;
// No address gets more than one line a second in the log for the machines turned away from it.
constexpr Duration kTurnedAwayTold = std::chrono::seconds{1};

// "2026-12-26-0735", the local time a session was opened, for its recording's name.
std::string fileDate() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  std::array<char, 32> text{};
  std::strftime(text.data(), text.size(), "%Y-%m-%d-%H%M", &local);
  return text.data();
}

const char* kindName(SessionKind kind) {
  return kind == SessionKind::Private ? "new session" : "quick-play session";
}

}  // namespace

class GameServer::OwnSessions final : public SessionPlacement {
 public:
  explicit OwnSessions(const GameServer& server) : server_(server) {}
  Placement place(SessionAsk ask, const std::string&) override {
    return placeOnServer(ask, server_.entry());
  }

 private:
  const GameServer& server_;
};

GameServer::GameServer(Network& network, Clock& clock, ServerSetup setup)
    : network_(network),
      clock_(clock),
      setup_(std::move(setup)),
      limits_(setup_.limits.newSessionsAMinute, setup_.limits.machinesAtOnce),
      own_(std::make_unique<OwnSessions>(*this)),
      placement_(own_.get()),
      lastSweep_(clock.now()) {}

GameServer::~GameServer() = default;

void GameServer::log(const std::string& line) const {
  if (setup_.log) setup_.log(line);
}

ServerEntry GameServer::entry() const {
  ServerEntry entry;
  entry.linkBase = setup_.linkBase;
  entry.gameVersion = setup_.gameVersion;
  entry.mostSessions = setup_.limits.mostSessions;
  const Instant now = clock_.now();
  for (const auto& [code, session] : sessions_) {
    if (session->over()) continue;
    ++entry.sessions;
    entry.machines += session->machines();
    const double age = std::chrono::duration<double>(now - session->openedAt()).count();
    const bool listed = session->kind() == SessionKind::Public;
    if (listed && session->hasRoom() && session->placed() > 0) {
      entry.waiting.push_back({code, session->placed(), age});
    }
    entry.held.push_back({code, listed, session->hasRoom(), session->placed(), age});
  }
  std::sort(entry.waiting.begin(), entry.waiting.end(),
            [](const WaitingSession& a, const WaitingSession& b) {
              if (a.machines != b.machines) return a.machines > b.machines;
              return a.waitedSeconds > b.waitedSeconds;
            });
  return entry;
}

Duration GameServer::serve() {
  NetworkEvent event;
  for (int i = 0; i < kEventsATurn && network_.poll(event); ++i) take(event);
  const Instant now = clock_.now();
  endSilentGreetings(now);
  tellTurnedAway(now);
  const bool sweep = now - lastSweep_ >= kSweep;
  if (sweep) lastSweep_ = now;
  for (auto it = sessions_.begin(); it != sessions_.end();) {
    ServedSession& session = *it->second;
    if (sweep || withNews_.count(it->first) != 0) serveSession(session);
    if (session.over()) {
      for (const Connection connection : session.network().takeReleased()) forget(connection);
      it = sessions_.erase(it);
    } else {
      ++it;
    }
  }
  withNews_.clear();
  if (sessions_.empty()) {
    // Nothing falls due with time but the greetings' limit.
    Duration wait = std::chrono::seconds{1};
    for (const auto& [connection, greeting] : greeting_) {
      wait = std::min(wait, greeting.connectedAt + kGreetingLimit - now);
    }
    return std::max(wait, Duration::zero());
  }
  const Duration untilSweep = lastSweep_ + kSweep - clock_.now();
  return std::max(untilSweep, Duration::zero());
}

void GameServer::serveSession(ServedSession& session) {
  session.service();
  for (const Connection connection : session.network().takeReleased()) forget(connection);
}

void GameServer::forget(Connection connection) {
  sessionOf_.erase(connection);
  const auto address = addressOf_.find(connection);
  if (address != addressOf_.end()) {
    limits_.machineOut(address->second);
    addressOf_.erase(address);
  }
}

void GameServer::take(const NetworkEvent& event) {
  const Connection connection = event.connection;
  const auto placed = sessionOf_.find(connection);
  if (placed != sessionOf_.end()) {
    const std::uint64_t code = placed->second;
    ServedSession& session = *sessions_.at(code);
    withNews_.insert(code);
    if (event.kind == NetworkEvent::Kind::Disconnected) {
      session.network().deliver(event);
      forget(connection);
    } else if (!session.network().deliver(event)) {
      // More than the session can hold: the machine is ended, as if it had left.
      network_.disconnect(connection);
      NetworkEvent gone;
      gone.kind = NetworkEvent::Kind::Disconnected;
      gone.connection = connection;
      session.network().deliver(gone);
      forget(connection);
      log("ended the connection of " + network_.describe(connection) +
          ": it sent more than its session could hold");
    }
    return;
  }
  switch (event.kind) {
    case NetworkEvent::Kind::Connected:
      if (stopped_) {
        network_.disconnect(connection);
      } else {
        greeting_[connection] = Greeting{clock_.now()};
      }
      return;
    case NetworkEvent::Kind::Disconnected:
      greeting_.erase(connection);
      return;
    case NetworkEvent::Kind::Received: {
      if (greeting_.count(connection) == 0) return;
      const std::optional<Message> message =
          event.oversized ? std::nullopt : decodeMessage(event.message());
      const Hello* hello = message ? std::get_if<Hello>(&*message) : nullptr;
      if (hello == nullptr) {
        return endConnection(connection, "it sent something other than a greeting first");
      }
      return greeted(connection, *hello);
    }
  }
}

void GameServer::greeted(Connection connection, const Hello& hello) {
  const std::string address = addressWithoutPort(network_.describe(connection));
  const MachineVersions theirs{hello.version, hello.gameVersion.view()};
  const MachineVersions ours{kProtocolVersion, setup_.gameVersion};
  if (hello.version != kProtocolVersion) {
    return refuse(connection, RefusalReason::WrongProtocol, 0,
                  refusalText(RefusalReason::WrongProtocol, theirs, ours));
  }
  if (hello.gameVersion.view() != setup_.gameVersion) {
    return refuse(connection, RefusalReason::WrongGameVersion, 0,
                  refusalText(RefusalReason::WrongGameVersion, theirs, ours));
  }
  const auto refuseAt = [&](RefusalReason reason, int limit) {
    const auto figure = static_cast<std::uint32_t>(limit);
    refuse(connection, reason, figure, refusalText(reason, theirs, ours, figure));
  };
  if (!limits_.mayAddMachine(address)) {
    return refuseAt(RefusalReason::MachinesFromAddress, limits_.machinesAtOnce());
  }
  if (hello.ask == SessionAsk::ByCode) {
    const auto found = sessions_.find(hello.code);
    if (found != sessions_.end() && !found->second->over()) {
      ServedSession& session = *found->second;
      // A public session's free places may be held for machines on their way from elsewhere.
      if (session.kind() == SessionKind::Public && hello.joining == Joining::Play &&
          session.hasRoom() && !placement_->seat(session.code(), session.placed(), address)) {
        return refuse(connection, RefusalReason::SessionFull, 0,
                      refusalText(RefusalReason::SessionFull, theirs, ours));
      }
      return intoSession(connection, session, hello);
    }
    const Placement there = placement_->find(hello.code, address);
    if (there.kind == Placement::Kind::Elsewhere) return sendElsewhere(connection, there);
    if (there.kind != Placement::Kind::OpenHere || sessions_.count(hello.code) != 0) {
      return refuse(connection, RefusalReason::WrongCode, 0,
                    refusalText(RefusalReason::WrongCode, theirs, ours));
    }
    if (static_cast<int>(sessions_.size()) >= setup_.limits.mostSessions) {
      return refuseAt(RefusalReason::ServerFull, setup_.limits.mostSessions);
    }
    // A session another server of the fleet placed here, kept until its first machine came.
    ServedSession* kept =
        openSession(there.publicSession ? SessionKind::Public : SessionKind::Private,
                    network_.describe(connection), hello.code);
    return intoSession(connection, *kept, hello);
  }
  const Placement placement = placement_->place(hello.ask, address);
  switch (placement.kind) {
    case Placement::Kind::Refused:
      return refuse(connection, placement.refusal, placement.limit,
                    refusalText(placement.refusal, theirs, ours, placement.limit));
    case Placement::Kind::Elsewhere:
      return sendElsewhere(connection, placement);
    case Placement::Kind::Join: {
      const auto found = sessions_.find(placement.code);
      if (found != sessions_.end() && found->second->hasRoom()) {
        return intoSession(connection, *found->second, hello);
      }
      break;
    }
    case Placement::Kind::OpenHere:
      break;
  }
  if (static_cast<int>(sessions_.size()) >= setup_.limits.mostSessions) {
    return refuseAt(RefusalReason::ServerFull, setup_.limits.mostSessions);
  }
  // Quick play fills the public sessions; only a new session of its own counts against an
  // address's sessions a minute.
  const bool own = hello.ask == SessionAsk::NewSession;
  if (own && !limits_.takeNewSession(address, clock_.now())) {
    return refuseAt(RefusalReason::SessionsFromAddress, limits_.newSessionsAMinute());
  }
  // A code the directory kept for the new session, unless another session here has it.
  const std::uint64_t kept = placement.kind == Placement::Kind::OpenHere && placement.code != 0 &&
                                     sessions_.count(placement.code) == 0
                                 ? placement.code
                                 : 0;
  ServedSession* session = openSession(own ? SessionKind::Private : SessionKind::Public,
                                       network_.describe(connection), kept);
  intoSession(connection, *session, hello);
}

void GameServer::sendElsewhere(Connection connection, const Placement& placement) {
  const Elsewhere elsewhere{placement.code, placement.port,
                            BoundedText<kLongestLinkBase>::of(placement.linkBase)};
  const EncodedMessage encoded = encodeMessage(elsewhere);
  network_.send(connection, channelOf(elsewhere), encoded.view());
  const std::string to = placement.linkBase + "/#" + joinCodeText(placement.code);
  const std::string address = network_.describe(connection);
  network_.disconnect(connection);
  greeting_.erase(connection);
  log("sent a machine at " + address + " to " + to);
}

ServedSession* GameServer::openSession(SessionKind kind, const std::string& opener,
                                       std::uint64_t code) {
  if (code == 0) code = newJoinCode();
  while (sessions_.count(code) != 0) code = newJoinCode();
  ServedSessionSetup setup;
  setup.code = code;
  setup.kind = kind;
  setup.gameVersion = setup_.gameVersion;
  setup.linkBase = setup_.linkBase;
  setup.glyphFolders = setup_.glyphFolders;
  if (setup_.recordings) {
    setup.recording =
        *setup_.recordings / ("korva-" + fileDate() + "-" + joinCodeText(code) + ".korva");
  }
  setup.log = setup_.log;
  auto made = std::make_unique<ServedSession>(network_, clock_, std::move(setup));
  ServedSession* session = made.get();
  sessions_.emplace(code, std::move(made));
  log("session " + joinCodeText(code) + ": opened as a " + kindName(kind) + " for " + opener);
  return session;
}

void GameServer::intoSession(Connection connection, ServedSession& session, Hello hello) {
  greeting_.erase(connection);
  const std::string address = addressWithoutPort(network_.describe(connection));
  sessionOf_[connection] = session.code();
  addressOf_[connection] = address;
  limits_.machineIn(address);
  withNews_.insert(session.code());
  // The session's host side sees the machine connect and greet with the session's code, as a
  // host would.
  hello.ask = SessionAsk::ByCode;
  hello.code = session.code();
  session.network().adopt(connection);
  NetworkEvent connected;
  connected.kind = NetworkEvent::Kind::Connected;
  connected.connection = connection;
  session.network().deliver(connected);
  NetworkEvent greeting;
  greeting.kind = NetworkEvent::Kind::Received;
  greeting.connection = connection;
  greeting.channel = NetworkChannel::Control;
  const EncodedMessage encoded = encodeMessage(hello);
  greeting.size = encoded.size;
  std::copy(encoded.view().begin(), encoded.view().end(), greeting.bytes.begin());
  session.network().deliver(greeting);
}

void GameServer::refuse(Connection connection, RefusalReason reason, std::uint32_t limit,
                        const std::string& why) {
  const Refusal refusal{reason, kProtocolVersion,
                        BoundedText<kLongestGameVersion>::of(setup_.gameVersion), limit, true};
  const EncodedMessage encoded = encodeMessage(refusal);
  network_.send(connection, channelOf(refusal), encoded.view());
  endConnection(connection, why);
}

void GameServer::endConnection(Connection connection, const std::string& why) {
  const std::string address = network_.describe(connection);
  network_.disconnect(connection);
  greeting_.erase(connection);
  const Instant now = clock_.now();
  const auto [found, first] =
      turnedAway_.try_emplace(addressWithoutPort(address), TurnedAway{now, 0});
  TurnedAway& told = found->second;
  if (!first && now - told.lastTold < kTurnedAwayTold) {
    ++told.untold;
    return;
  }
  told.lastTold = now;
  log("turned away a machine at " + address + ": " + why);
}

void GameServer::tellTurnedAway(Instant now) {
  for (auto it = turnedAway_.begin(); it != turnedAway_.end();) {
    TurnedAway& told = it->second;
    if (now - told.lastTold < kTurnedAwayTold) {
      ++it;
    } else if (told.untold == 0) {
      it = turnedAway_.erase(it);
    } else {
      log("turned away " + std::to_string(told.untold) + " more machine" +
          (told.untold == 1 ? "" : "s") + " at " + it->first + " in the last second");
      told = TurnedAway{now, 0};
      ++it;
    }
  }
}

void GameServer::endSilentGreetings(Instant now) {
  for (auto it = greeting_.begin(); it != greeting_.end();) {
    const Connection connection = it->first;
    const bool silent = now - it->second.connectedAt > kGreetingLimit;
    ++it;
    if (silent) endConnection(connection, "it did not greet in time");
  }
}

void GameServer::stop(const std::string& why) {
  stopped_ = true;
  for (auto& [code, session] : sessions_) {
    session->end(why);
    for (const Connection connection : session->network().takeReleased()) forget(connection);
  }
  for (auto it = greeting_.begin(); it != greeting_.end();) {
    network_.disconnect(it->first);
    it = greeting_.erase(it);
  }
  network_.flush();
  // Each session's game writes its recording and ends as its session goes.
  sessions_.clear();
}

}  // namespace korva
