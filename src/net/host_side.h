// The host's side of a network game: it lets machines in or turns them away, keeps the roster,
// ends the title and each report for everyone, starts each round once every machine is ready,
// carries each machine's keys to the others, drops a machine that leaves, goes silent or breaks
// the protocol, and matches every machine's checks against its own. It keeps the session's
// confirmed log and tells it to every machine that follows: watchers, any number, the watch
// delay behind and never waited for; and machines that came after the title to play, seated at
// a round's start where a place is free. A dropped machine that comes back with its token within
// a minute has its number back.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "net/follower_feed.h"
#include "net/network_side.h"
#include "net/seat_book.h"

namespace korva {

class HostSide final : public NetworkSide {
 public:
  HostSide(Network& network, Clock& clock, NetworkSetup setup,
           SeatBook::TokenSource tokens = newSeatToken);

  void service() override;
  bool hosting() const override { return true; }
  std::optional<Instant> titleStartsAt() const override;
  std::string titleStatus(const TitleStatus& status) const override;
  void keyInWait(std::uint32_t wait) override;
  void readyForRound(std::uint32_t round) override { readyFor_ = round; }
  std::optional<Instant> roundStart(std::uint32_t round) const override;
  Duration aheadOfSlowest() const override;
  void submitCheck(const Check& check) override;

 private:
  using CheckKey = std::pair<std::uint32_t, std::uint32_t>;
  // What the host keeps of a machine it has let in to play, besides the link.
  struct Joiner {
    std::uint32_t readyFor = 0;
    Duration roundTrip{};
    std::map<CheckKey, Check> checks;  // waiting for the host's own
  };
  // A machine that follows the session: a watcher, or one that came after the title to play and
  // waits for a place.
  struct Following {
    FollowerFeed feed;
    bool watcher = true;
    std::uint32_t readyFor = 0;  // a late machine's: the round whose arena it has drawn
    Duration roundTrip{};
    bool allTold = false;    // the session is over and it has been told everything
    std::uint64_t came = 0;  // the order it came in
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
  bool owesMore() const override;

  void admit(PeerLink& link, const Hello& hello);
  void refuse(Connection connection, RefusalReason reason, const Hello& hello);
  // A machine that came to play with a token: the number kept for it, or none; false when the
  // token is refused.
  bool comeBack(const PeerLink& link, const SeatToken& token, int& kept);
  // The welcome of a machine let in as `machine` (0: to watch, or until a round seats it).
  Welcome welcomeAs(int machine, std::uint32_t watchDelayMs, SeatToken token) const;
  void admitPlayer(PeerLink& link, int kept);
  void admitFollowing(PeerLink& link, bool watcher, int kept);
  void turnAway(Connection connection, const std::string& why);
  // Tells the machines turned away and not yet told, once a second has passed for their address.
  void tellTurnedAway();
  void fromFollowing(PeerLink& link, Following& following, const Message& message);
  void checkFromJoiner(PeerLink& link, const Check& check);
  void compare(int machine, const Check& theirs, const Check& ours);
  void endTitle();
  void endWait(std::uint32_t wait);
  void startRoundWhenReady();
  // Late machines ready for round `next` take the places free; false while one that will soon
  // be ready is still waited for.
  bool seatLateMachines(std::uint32_t next);
  // The steps of the round under way that every machine's keys are now known for go into the
  // log, which followers are told and a follower plays.
  void logConfirmedSteps();
  // Each follower is told what has become due to it.
  void tellFollowers();
  void dropMachine(int machine, const std::string& why);
  void dropFollowing(Connection connection, const std::string& why);
  void watchSilence();
  void sendToJoiners(const Message& message);
  // The roster, the watchers' count and the title's rule to every machine, on the title.
  void tellRoster();
  // The title's rule after the roster changed: the starter, the countdown.
  void followTitleRule();
  // Ends the title when its rule says so without a key: the countdown over, or four machines in.
  void startByRule();
  // Ends the reports that a session server's rule ends by themselves.
  void endReportsByRule();
  // The first machine number a player has: 2 beside a host, 1 on a session server.
  int firstPlayer() const { return setup_.server ? 1 : kHostMachine + 1; }
  int watchers() const;
  void forget(Connection connection);

  std::map<Connection, Joiner> joiners_;
  std::map<Connection, Following> following_;
  std::uint64_t followersCame_ = 0;
  SeatBook seats_;
  FeedMoments moments_;
  std::uint32_t readyFor_ = 0;  // this machine's own readiness
  // When the machines playing the next round were all ready while a late machine was not yet.
  std::optional<Instant> seatsWaitedSince_;
  std::map<CheckKey, Check> ownChecks_;
  std::map<std::string, TurnedAway> turnedAway_;  // by address, without the port
  // On a session server: the machines in the order they came (the first one starts a new
  // session), and the reports that end by themselves, by wait, with when.
  std::vector<int> arrivals_;
  std::map<std::uint32_t, Instant> reportsEndAt_;
};

}  // namespace korva
