// A watcher's side of a network game: a machine that comes only to watch. The host lets any
// number in, never waits for one, counts none among the machines, and tells each the session
// from its start through the steps every machine has confirmed, the watch delay behind the
// players; the watcher plays them as they come (catching up at full speed) and sends nothing
// but its pings. Its keys steer nothing and end no wait.
#pragma once

#include "net/guest_side.h"

namespace korva {

class WatcherSide final : public GuestSide {
 public:
  WatcherSide(Network& network, Clock& clock, NetworkSetup setup);

  std::string titleStatus(const TitleStatus& status) const override;
  void keyInWait(std::uint32_t) override {}
  void readyForRound(std::uint32_t) override {}
  Duration aheadOfSlowest() const override { return {}; }
  void submitCheck(const Check&) override {}

 private:
  Joining joining() const override { return Joining::Watch; }
  void takeWelcome(const Welcome& welcome) override;
  bool receivedInRole(PeerLink&, const Message&) override { return false; }
  // A watcher carries no keys and takes none over a link.
  MachineSet keysCarriedTo(const PeerLink&) const override { return {}; }
  MachineSet acksSentTo(const PeerLink&) const override { return {}; }
  Duration latenessTold(const PeerLink&) const override { return {}; }
  MachineSet acksCounted() const override { return {}; }
  MachineSet keysAcceptedFrom(const PeerLink&) const override { return {}; }
  bool takesKeysAtOnce(const PeerLink&) const override { return false; }
};

}  // namespace korva
