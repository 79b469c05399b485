// Where a machine goes on one server of a fleet: the fleet's shared directory answers for every
// server (quick play across all of them, a new session on the least-loaded one when this one is
// full, a code held by another server), and what the server holds is told to the directory as
// it changes. While the directory is out of reach, the server's own sessions answer, as they do
// for a server alone.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "platform/directory_keeper.h"
#include "server/session_placement.h"

namespace korva {

// This server as the directory lists it.
struct FleetServer {
  std::string id;  // drawn when it starts
  std::string linkBase;
  std::uint16_t port = 0;
  std::string region;
  std::string gameVersion;
};

class DirectoryPlacement final : public SessionPlacement {
 public:
  // `entry` reads the server as it stands, for placement while the directory is away.
  DirectoryPlacement(DirectoryKeeper& keeper, FleetServer self, std::function<ServerEntry()> entry);

  Placement place(SessionAsk ask, const std::string& address) override;
  Placement find(std::uint64_t code, const std::string& address) override;
  bool seat(std::uint64_t code, int placed, const std::string& address) override;

  // Tells the keeper what the server holds now; each session that changed since it last told
  // takes a new revision.
  void keep(const ServerEntry& entry);

  const FleetServer& self() const { return self_; }

 private:
  struct Told {
    int machines = 0;
    bool waiting = false;
    std::uint64_t revision = 0;
  };

  Placement quickPlay(const std::string& address, const ServerEntry& entry);
  Placement newSession(const std::string& address, const ServerEntry& entry);
  // The machine comes into a session here that the directory gave it a seat in.
  bool arrive(std::uint64_t code, int placed, const std::string& address);
  Placement elsewhere(std::uint64_t code, const std::string& linkBase, std::uint16_t port) const;

  DirectoryKeeper& keeper_;
  FleetServer self_;
  std::function<ServerEntry()> entry_;
  std::uint64_t revision_ = 0;
  std::map<std::uint64_t, Told> told_;
};

}  // namespace korva
