// A session server: any number of sessions on one network (ENet's machines and the browsers'
// alike), with no machine of its own. A machine that connects greets first, as it would a host:
// with a session's code it goes into that session; asking for a new session, it gets one of its
// own; asking for quick play, it goes into the public session waiting with the most machines
// that has room, or a new one. Past a limit it is turned away with the limit named. Every
// session is served on the server's one thread; each plays its own game on a thread of its own.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "net/wire.h"
#include "platform/clock.h"
#include "platform/network.h"
#include "server/address_limits.h"
#include "server/served_session.h"
#include "server/session_placement.h"

namespace korva {

// The server's limits, each told by name to a machine turned away at it. The defaults suit a
// small machine of one core.
struct ServerLimits {
  int mostSessions = 200;
  int newSessionsAMinute = 10;  // from one address
  int machinesAtOnce = 16;      // from one address, in all its sessions
};

struct ServerSetup {
  std::string gameVersion;
  // Where the sessions' links begin, "https://korva.example.org" or "http://192.0.2.7:25800".
  std::string linkBase;
  ServerLimits limits;
  std::vector<std::filesystem::path> glyphFolders;
  // The folder each session's recording is kept in, one file a session; none: none are kept.
  std::optional<std::filesystem::path> recordings;
  // The server's log: one line for each event.
  std::function<void(const std::string&)> log;
};

class GameServer {
 public:
  // A connection that has not greeted within this time only holds a place: it is ended.
  static constexpr Duration kGreetingLimit = std::chrono::seconds{1};
  // Sessions with no news are looked at this often, for what falls due with time.
  static constexpr Duration kSweep = std::chrono::milliseconds{2};

  GameServer(Network& network, Clock& clock, ServerSetup setup);
  ~GameServer();
  GameServer(const GameServer&) = delete;
  GameServer& operator=(const GameServer&) = delete;

  // Takes what the network brought and serves the sessions with news (and all of them when
  // their sweep is due). Returns how long the network may be waited on before the next turn is
  // due; what the sessions queued goes out with that wait (or the network's flush).
  Duration serve();
  // Ends every session with a goodbye to each of its machines; the server takes no more.
  void stop(const std::string& why);

  // The server as a directory would list it.
  ServerEntry entry() const;
  std::size_t sessionCount() const { return sessions_.size(); }
  // Where placement is asked; the server's own sessions unless another is given.
  void placeWith(SessionPlacement* placement) { placement_ = placement; }

 private:
  struct Greeting {
    Instant connectedAt{};
  };
  struct TurnedAway {
    Instant lastTold{};
    long untold = 0;
  };
  class OwnSessions;

  void take(const NetworkEvent& event);
  void greeted(Connection connection, const Hello& hello);
  void intoSession(Connection connection, ServedSession& session, Hello hello);
  // With a code of its own unless `code` is given.
  ServedSession* openSession(SessionKind kind, const std::string& opener, std::uint64_t code = 0);
  // The machine is sent to the server the placement names; it leaves here at once.
  void sendElsewhere(Connection connection, const Placement& placement);
  void refuse(Connection connection, RefusalReason reason, std::uint32_t limit,
              const std::string& why);
  void endConnection(Connection connection, const std::string& why);
  void tellTurnedAway(Instant now);
  void endSilentGreetings(Instant now);
  void serveSession(ServedSession& session);
  void forget(Connection connection);
  void log(const std::string& line) const;

  Network& network_;
  Clock& clock_;
  ServerSetup setup_;
  AddressLimits limits_;
  std::unique_ptr<OwnSessions> own_;
  SessionPlacement* placement_;
  std::map<Connection, Greeting> greeting_;
  std::map<std::uint64_t, std::unique_ptr<ServedSession>> sessions_;
  std::map<Connection, std::uint64_t> sessionOf_;
  std::map<Connection, std::string> addressOf_;  // of each machine in a session
  std::set<std::uint64_t> withNews_;
  std::map<std::string, TurnedAway> turnedAway_;
  Instant lastSweep_{};
  bool stopped_ = false;
};

}  // namespace korva
