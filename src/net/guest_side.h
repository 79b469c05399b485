// What every machine that comes to a host's session shares, whether it comes to play (a joiner)
// or to watch (a watcher): it greets the host and waits to be let in, keeps its clock with the
// host's by pings, follows the session as the host tells it (the roster on the title, the
// title's end, the rounds' starts, the waits' ends, and for a machine that only follows, the
// steps every machine has confirmed, into its confirmed log), and watches for the host's
// silence and its leaving. Whatever the host does wrong ends the game here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "net/clock_sync.h"
#include "net/network_side.h"

namespace korva {

class GuestSide : public NetworkSide {
 public:
  static constexpr Duration kPingInterval = std::chrono::milliseconds{250};
  // The greeting goes on the sure channel once, and on the fast one this often from then on
  // until the host answers: a host gives a connection a second to greet, and on a lossy link the
  // sure channel's first try again may come later than that.
  static constexpr Duration kGreetAgain = std::chrono::milliseconds{100};
  // A step this machine only follows is shown this long after its moment on the host's beat
  // (and the watch delay, for a watcher), so that the confirmed steps reach it first over a
  // link as slow as the game plays on.
  static constexpr Duration kFollowMargin = std::chrono::milliseconds{150};

  void service() override;
  bool hosting() const override { return false; }
  std::optional<Instant> roundStart(std::uint32_t round) const override;
  std::optional<Instant> showFollowedAt(const Start& start, long step) const override;
  std::optional<Instant> titleStartsAt() const override;

 protected:
  GuestSide(Network& network, Clock& clock, NetworkSetup setup);

  // What the machine comes for, as its greeting says.
  virtual Joining joining() const = 0;
  // The role's part of being let in: a joiner takes its number and keeps its token.
  virtual void takeWelcome(const Welcome& welcome) = 0;
  // The role's checks on the title's end and on a round's start, before they are followed.
  virtual void titleEnding(const TitleOver& title) { (void)title; }
  virtual void roundStarting(const Start& start) { (void)start; }
  // A message of the session that only the role takes (keys, drops, seats): false when the
  // role takes no such message.
  virtual bool receivedInRole(PeerLink& link, const Message& message) = 0;

  bool welcomed() const { return welcomed_; }
  // The link to the host (or session server), once made.
  PeerLink* hostLink();
  const PeerLink* hostLink() const;
  // "the host", or "the server" once it said it is one (or was asked for a session as one).
  std::string holder() const;

  void connected(PeerLink& link) override;
  void disconnected(Connection connection) override;
  void received(PeerLink& link, const Message& message) override;
  // The host broke the protocol: the game is over here.
  void malformed(PeerLink& link, const std::string& what) override;

 private:
  void greet(PeerLink& link, bool sure);
  void greetAgain(Instant now);
  void answered(const Message& message);
  void takeConfirmed(const Confirmed& confirmed);
  void ping(Instant now);
  void watchSilence();

  ClockSync clockSync_;
  std::uint32_t pingSequence_ = 0;
  std::optional<Instant> pingSentAt_;
  Instant greetedAt_{};
  Duration followBehind_{};  // the watch delay the host keeps this machine to, if any
  bool answered_ = false;    // welcomed or refused
  bool welcomed_ = false;
  bool reachedHost_ = false;
  bool allTold_ = false;  // the host told everything of the session before it left
};

}  // namespace korva
