// One session on a session server: the host's side of it with no machine of its own (all four
// places are players'), on the session's view of the server's network, and its own game, which
// follows the keys every machine has confirmed and whose checks the host side compares with the
// machines'. It ends when its last machine leaves, when the machines' games part, or when the
// server stops.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "net/network_side.h"
#include "net/rollback.h"
#include "platform/clock.h"
#include "server/session_follower.h"
#include "server/session_network.h"

namespace korva {

// A session a machine made for itself and its friends (only its code lets others in), or one
// quick play opened for anyone (listed, and filled by quick play).
enum class SessionKind { Private, Public };

struct ServedSessionSetup {
  std::uint64_t code = 0;
  SessionKind kind = SessionKind::Private;
  std::string gameVersion;
  std::string linkBase;
  std::vector<std::filesystem::path> glyphFolders;
  std::optional<std::filesystem::path> recording;
  // The server's log: a line for each thing worth knowing about the session.
  std::function<void(const std::string&)> log;
};

class ServedSession {
 public:
  ServedSession(Network& shared, Clock& clock, ServedSessionSetup setup);
  ~ServedSession();
  ServedSession(const ServedSession&) = delete;
  ServedSession& operator=(const ServedSession&) = delete;

  std::uint64_t code() const { return setup_.code; }
  SessionKind kind() const { return setup_.kind; }
  SessionNetwork& network() { return network_; }
  Instant openedAt() const { return openedAt_; }
  // The machines in it now.
  int machines() const { return side_->roster().count(); }
  // Still on its title, with a place for another machine: those the server has handed it and
  // it has not let in yet take their places already.
  bool hasRoom() const { return !side_->agreed() && placed() < kMostMachines; }
  int placed() const { return static_cast<int>(network_.connections()); }
  bool over() const { return over_; }
  const std::string& endedBecause() const { return endedBecause_; }

  // Takes what the session's connections brought, does what is due, hands the session's own
  // game what was agreed since, and takes its checks back.
  void service();
  // The server stops: every machine is told goodbye at once, and the session's game ends where
  // it stands.
  void end(const std::string& why);

 private:
  // The game a round that plays as no machine is started on: it never plays a step.
  class NoSteps;

  void keepKeys();
  void takeFollowerNews();
  void finish(const std::string& why);
  void log(const std::string& line) const;

  ServedSessionSetup setup_;
  Clock& clock_;
  SessionNetwork network_;
  SessionFollower follower_;
  std::unique_ptr<NoSteps> noSteps_;
  std::unique_ptr<NetworkSide> side_;
  RollbackRound keys_;
  Instant openedAt_;
  bool hadMachines_ = false;
  bool titleSeen_ = false;
  std::uint32_t roundsKept_ = 0;
  bool over_ = false;
  std::string endedBecause_;
};

}  // namespace korva
