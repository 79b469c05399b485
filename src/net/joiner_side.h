// A joiner's side of a network game: it greets the host and waits to be let in, follows the
// roster, the waits and the rounds' starts as the host tells them, keeps its clock with the
// host's by pings, sends its own keys and checks to the host and takes every other machine's
// from it, and follows the drops. Whatever the host does wrong ends the game here.
#pragma once

#include <cstdint>

#include "net/clock_sync.h"
#include "net/network_side.h"

namespace korva {

class JoinerSide final : public NetworkSide {
 public:
  static constexpr Duration kPingInterval = std::chrono::milliseconds{250};
  // The greeting goes on the sure channel once, and on the fast one this often from then on
  // until the host answers: a host gives a connection a second to greet, and on a lossy link the
  // sure channel's first try again may come later than that.
  static constexpr Duration kGreetAgain = std::chrono::milliseconds{100};

  JoinerSide(Network& network, Clock& clock, NetworkSetup setup);

  void service() override;
  bool hosting() const override { return false; }
  std::optional<Instant> titleStartsAt() const override;
  void keyInWait(std::uint32_t wait) override;
  void readyForRound(std::uint32_t round) override;
  std::optional<Instant> roundStart(std::uint32_t round) const override;
  Duration aheadOfSlowest() const override;
  void submitCheck(const Check& check) override;

 private:
  void connected(PeerLink& link) override;
  void disconnected(Connection connection) override;
  void received(PeerLink& link, const Message& message) override;
  // The host broke the protocol: the game is over here.
  void malformed(PeerLink& link, const std::string& what) override;
  MachineSet keysCarriedTo(const PeerLink& link) const override;
  MachineSet acksSentTo(const PeerLink& link) const override;
  Duration latenessTold(const PeerLink& link) const override;
  MachineSet acksCounted() const override;
  MachineSet keysAcceptedFrom(const PeerLink& link) const override;
  bool takesKeysAtOnce(const PeerLink& link) const override;

  void greet(PeerLink& link, bool sure);
  void greetAgain(Instant now);
  void welcomed(const Message& message);
  void followDrop(const Drop& drop);
  void ping(Instant now);
  void watchSilence();
  // The local machine among the round's, if it plays in it.
  MachineSet localInRound() const;
  // The link to the host, once made.
  PeerLink* hostLink();
  const PeerLink* hostLink() const;
  // "the host", or "the server" once it said it is one (or was asked for a session as one).
  std::string holder() const;

  ClockSync clockSync_;
  std::uint32_t pingSequence_ = 0;
  std::optional<Instant> pingSentAt_;
  Instant greetedAt_{};
  bool answered_ = false;  // welcomed or refused
  bool reachedHost_ = false;
  bool waitKeySent_ = false;
  std::uint32_t waitKeyFor_ = 0;
  long waitKeyRosterChanges_ = 0;
};

}  // namespace korva
