// A joiner's side of a network game: a machine that comes to play. Let in on the title, it plays
// as the number the host gives it; let in later, it follows the session (as a watcher does,
// though never held back) until the host seats it at a round's start. It sends its own keys and
// checks to the host and takes every other machine's from it, follows the drops, and keeps each
// token the host hands it, to come back with should it be dropped.
#pragma once

#include <cstdint>

#include "net/guest_side.h"

namespace korva {

class JoinerSide final : public GuestSide {
 public:
  JoinerSide(Network& network, Clock& clock, NetworkSetup setup);

  std::string titleStatus(const TitleStatus& status) const override;
  void keyInWait(std::uint32_t wait) override;
  void readyForRound(std::uint32_t round) override;
  Duration aheadOfSlowest() const override;
  void submitCheck(const Check& check) override;

 private:
  Joining joining() const override { return Joining::Play; }
  void takeWelcome(const Welcome& welcome) override;
  void titleEnding(const TitleOver& title) override;
  void roundStarting(const Start& start) override;
  bool receivedInRole(PeerLink& link, const Message& message) override;
  MachineSet keysCarriedTo(const PeerLink& link) const override;
  MachineSet acksSentTo(const PeerLink& link) const override;
  Duration latenessTold(const PeerLink& link) const override;
  MachineSet acksCounted() const override;
  MachineSet keysAcceptedFrom(const PeerLink& link) const override;
  bool takesKeysAtOnce(const PeerLink& link) const override;

  void followDrop(const Drop& drop);
  void takeSeat(const Seat& seat);
  // The local machine among the round's, if it plays in it.
  MachineSet localInRound() const;

  bool waitKeySent_ = false;
  std::uint32_t waitKeyFor_ = 0;
  long waitKeyRosterChanges_ = 0;
  bool toldFull_ = false;  // that the session is full, while this machine waits
};

}  // namespace korva
