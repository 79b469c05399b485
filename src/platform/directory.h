// The directory many servers share: each server's entry and its sessions, kept with short
// lifetimes in a store every server reaches, so that any server can list the public sessions of
// all of them, and the seats of the public sessions waiting, taken in the store at once for all
// servers so that no two ever give away the same seat. The store is another machine: any call may
// find it out of reach.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace korva {

// The store cannot be reached now, or it broke off; trying again later may succeed.
class DirectoryOutOfReach : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The store turned the server away (its password or user is wrong, or one is wanted): trying
// again with the same address never succeeds.
class DirectoryRefused : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// How long the store keeps what a server said of itself, a seat taken for a machine on its way to
// a session, and a listing made for every server that asks meanwhile (0: each is made anew).
struct DirectoryLifetimes {
  std::chrono::milliseconds entry{15000};
  std::chrono::milliseconds seatHold{10000};
  std::chrono::milliseconds listing{1000};
};

// A server as it tells the directory of itself.
struct DirectoryServer {
  std::string id;  // drawn anew each time a server starts
  std::string linkBase;
  std::uint16_t port = 0;  // where desktops reach it at its link's host, on UDP
  std::string region;
  std::string gameVersion;
  int sessions = 0;
  int mostSessions = 0;
  int machines = 0;
};

enum class DirectorySessionKind { Private, Public };

// One of a server's sessions as it tells the directory: a private one is only found by its code;
// a public one waiting on its title is listed, and quick play fills it. The revision grows with
// every change the server makes, so that an older word never overwrites a newer one.
struct DirectorySession {
  std::string code;
  DirectorySessionKind kind = DirectorySessionKind::Public;
  bool waiting = false;
  int machines = 0;
  std::uint64_t revision = 0;
  std::chrono::milliseconds age{0};
};

// A live server of the game's version in the listing.
struct ListedServer {
  std::string id;
  std::string linkBase;
  std::string region;
  int sessions = 0;
  int mostSessions = 0;
  int machines = 0;
};

// A public session waiting for machines, on any server: its machines count the seats taken for
// machines on their way to it.
struct ListedSession {
  std::string code;
  std::string serverId;
  std::string linkBase;
  std::string region;
  int machines = 0;
  std::chrono::milliseconds waited{0};
};

struct DirectoryListing {
  // The most sessions a listing holds: no lobby shows more.
  static constexpr std::size_t kMostSessions = 100;

  std::vector<ListedServer> servers;
  // As quick play takes them: the most machines first, then the longest waiting.
  std::vector<ListedSession> sessions;
};

// Where the directory sends a machine: a seat in a session waiting, or the first seat of a new
// session kept for a server (which opens it when a machine comes with its code), or nowhere when
// every server is full. A new session's code that another session has already is told back, for
// the asker to draw another.
struct DirectorySeat {
  enum class Kind { Nowhere, Waiting, NewSession, CodeTaken };
  Kind kind = Kind::Nowhere;
  std::string code;
  std::string serverId;
  std::string linkBase;
  std::uint16_t port = 0;
};

// What the directory knows of a code its server has no session for.
struct DirectoryFind {
  enum class Kind { Unknown, KeptHere, Elsewhere };
  Kind kind = Kind::Unknown;
  DirectorySessionKind sessionKind = DirectorySessionKind::Public;
  // Elsewhere: where the session is.
  std::string linkBase;
  std::uint16_t port = 0;
};

// A machine comes to the server that holds a session.
enum class DirectoryArrival {
  Seated,   // its seat: one held for its address, or a free one
  Full,     // every seat is held for other machines
  Unknown,  // the directory has no such session (it was lost with the store): the server decides
};

// What a machine asks of the directory: where it is seen from (seats are held for an address),
// and the code a new session would take.
struct DirectoryAsk {
  std::string serverId;
  std::string gameVersion;
  std::string address;
  std::string newCode;
};

class Directory {
 public:
  // The most machines in one session.
  static constexpr int kSeats = 4;

  virtual ~Directory() = default;

  // Writes the server's entry and each of the sessions named, and drops those named gone, all
  // with the entry's lifetime from now.
  virtual void announce(const DirectoryServer& server,
                        const std::vector<DirectorySession>& sessions,
                        const std::vector<std::string>& gone) = 0;
  // The server stops: its entry and its sessions go at once.
  virtual void withdraw(const std::string& serverId, const std::vector<std::string>& codes) = 0;
  // Every live server of this game version, and the public sessions waiting on them.
  virtual DirectoryListing listing(const std::string& gameVersion) = 0;

  // Quick play: a seat in the public session with the most machines that has room, on any
  // server of the version; else the first seat of a new public session kept for the server with
  // the least load (the asking one among the least).
  virtual DirectorySeat quickPlay(const DirectoryAsk& ask) = 0;
  // A new private session for the least-loaded server other than the asking one, which is full.
  virtual DirectorySeat newSessionElsewhere(const DirectoryAsk& ask) = 0;
  // What the directory knows of a code: a session kept for this server that it has not opened
  // yet, one on another server, or none.
  virtual DirectoryFind find(const std::string& serverId, const std::string& code) = 0;
  // A machine comes from `address` to the session `code` on this server, which has `placed`
  // machines before it; seated, the session's machines become placed + 1 at `revision`.
  virtual DirectoryArrival arrive(const std::string& serverId, const std::string& code,
                                  const std::string& address, int placed,
                                  std::uint64_t revision) = 0;
};

// Opens connections to the directory (each used by one thread at a time).
class DirectoryAccess {
 public:
  virtual ~DirectoryAccess() = default;
  // Throws DirectoryOutOfReach, or DirectoryRefused when the store turns the server away.
  virtual std::unique_ptr<Directory> open() = 0;
  // Where the directory is, as messages name it (never with its password).
  virtual std::string shown() const = 0;
};

}  // namespace korva
