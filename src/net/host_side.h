// The host's side of a network game: it lets machines in or turns them away, keeps the roster,
// ends the title and each report for everyone, starts each round once every machine is ready,
// carries each machine's keys to the others, drops a machine that leaves, goes silent or breaks
// the protocol, and matches every machine's checks against its own.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "net/network_side.h"

namespace korva {

class HostSide final : public NetworkSide {
 public:
  HostSide(Network& network, Clock& clock, NetworkSetup setup);

  void service() override;
  bool hosting() const override { return true; }
  std::optional<Instant> titleStartsAt() const override;
  void keyInWait(std::uint32_t wait) override;
  void readyForRound(std::uint32_t round) override { readyFor_ = round; }
  std::optional<Instant> roundStart(std::uint32_t round) const override;
  Duration aheadOfSlowest() const override;
  void submitCheck(const Check& check) override;

 private:
  using CheckKey = std::pair<std::uint32_t, std::uint32_t>;
  // What the host keeps of a machine it has let in, besides the link.
  struct Joiner {
    std::uint32_t readyFor = 0;
    Duration roundTrip{};
    std::map<CheckKey, Check> checks;  // waiting for the host's own
  };
  // The machines turned away from one address, as the log has told them.
  struct TurnedAway {
    Instant lastTold{};
    long untold = 0;  // since then
  };

  void connected(PeerLink& link) override;
  void disconnected(Connection connection) override;
  void received(PeerLink& link, const Message& message) override;
  // The machine is dropped; one not yet let in is turned away.
  void malformed(PeerLink& link, const std::string& what) override;
  MachineSet keysCarriedTo(const PeerLink& link) const override;
  MachineSet acksSentTo(const PeerLink& link) const override;
  Duration latenessTold(const PeerLink& link) const override;
  MachineSet acksCounted() const override;
  MachineSet keysAcceptedFrom(const PeerLink& link) const override;
  bool takesKeysAtOnce(const PeerLink& link) const override;

  void admit(PeerLink& link, const Hello& hello);
  void turnAway(Connection connection, const std::string& why);
  // Tells the machines turned away and not yet told, once a second has passed for their address.
  void tellTurnedAway();
  void checkFromJoiner(PeerLink& link, const Check& check);
  void compare(int machine, const Check& theirs, const Check& ours);
  void endTitle();
  // The roster and the title's rule, to every machine let in.
  void tellRoster();
  // The title's rule after the roster changed: the starter, the countdown.
  void followTitleRule();
  // Ends the title when its rule says so without a key: the countdown over, or four machines in.
  void startByRule();
  // Ends the reports that a session server's rule ends by themselves.
  void endReportsByRule();
  void endWait(std::uint32_t wait);
  void startRoundWhenReady();
  // The steps of the round under way that every machine's keys are now known for go into the
  // log, which a follower plays.
  void logConfirmedSteps();
  void dropMachine(int machine, const std::string& why);
  void watchSilence();
  void sendToJoiners(const Message& message);
  void forget(Connection connection);

  std::map<Connection, Joiner> joiners_;
  std::uint32_t readyFor_ = 0;  // this machine's own readiness
  std::map<CheckKey, Check> ownChecks_;
  std::map<std::string, TurnedAway> turnedAway_;  // by address, without the port
  // On a session server: the machines in the order they came (the first one starts a new
  // session), and the reports that end by themselves, by wait, with when.
  std::vector<int> arrivals_;
  std::map<std::uint32_t, Instant> reportsEndAt_;
};

}  // namespace korva
