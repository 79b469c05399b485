// This machine's side of a network game, in one of three roles: the host's, a joiner's or a
// watcher's. What they share: the machines connected and the links to them, the waits that a
// key on any machine ends, the session's confirmed log (the rounds' agreed starts among it), the
// keys of the round under way going out and coming in, and the end: a linger until the others
// have what they are owed, or leaving at once. What differs by role (who is let in, who starts
// rounds, who compares checks, whose keys go where, who only follows) is in host_side.h,
// guest_side.h (what a joiner and a watcher share), joiner_side.h and watcher_side.h.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "net/confirmed_log.h"
#include "net/peer_link.h"
#include "net/rollback.h"
#include "net/wire.h"
#include "platform/clock.h"
#include "platform/network.h"

namespace korva {

struct TitleStatus;

// The network game cannot go on on this machine: why, for the player. Thrown from inside the
// side (and so from any sleep of the network clock); the run it breaks off catches it.
struct NetworkBrokeOff {
  std::string message;
};

// A session server sent this machine to another server of its fleet, where the session it asked
// for is (or was placed): the run that joined ends at once, and the machine joins that server
// with the code, as the session's link has it. Thrown from inside the side, as NetworkBrokeOff
// is, but through the run to the program, which makes the new join.
struct NetworkSentElsewhere {
  std::string linkBase;    // "https://eu.korva.example.org": the page goes to it, "/#" and the code
  std::uint16_t port = 0;  // where a desktop joins the link's host, on UDP
  std::uint64_t code = 0;
};

enum class NetworkRole { Host, Joiner, Watcher };

// How far behind the players a host shows its watchers the game, unless told otherwise.
inline constexpr Duration kDefaultWatchDelay = std::chrono::seconds{1};

struct NetworkSetup {
  NetworkRole role = NetworkRole::Host;
  std::uint64_t code = 0;
  std::string gameVersion;
  // The host's: the seed the game plays on (the time of day when none), and the round after
  // which it ends for everyone (none: only Escape ends it).
  std::optional<std::uint64_t> seed;
  std::uint32_t lastRound = 0;
  // How far behind the players the host shows its watchers the game.
  Duration watchDelay = kDefaultWatchDelay;
  // A joiner's or a watcher's: the host as the player named it, for messages.
  std::string hostName;
  // A joiner's: the token of the place it had in this session before, if it had one, and where
  // each token the host hands it goes (to be kept for coming back; none when the host refused
  // the token given, which is then of no use).
  SeatToken token;
  std::function<void(const SeatToken&)> tokenKept;
  // Told a line for each thing worth knowing that is no player's business on the screen: who
  // joined, who was turned away or dropped and why.
  std::function<void(const std::string&)> note;
  // Told the note this machine shows beside the game's picture, not in it, once the title is
  // over (the title's status line has its own): kLinkUnsteadyNote while some machine has been
  // quiet for kUnsteadyAfter, and "" once it is heard again.
  std::function<void(const std::string&)> linkNote;
  // A session server's session, on the host's side: the server plays as no machine (all four
  // places are players'), its title ends as `titleRule` says, and each machine is told the
  // session's link base in its welcome.
  bool server = false;
  TitleRule::Kind titleRule = TitleRule::Kind::AnyKey;
  std::string linkBase;
  // A joiner's: what it asks the host (a session server) for, and told the session's link
  // ("https://korva.example.org/#K7QMX-9RTBH") once a session server has let it in.
  SessionAsk ask = SessionAsk::ByCode;
  std::function<void(const std::string&)> sessionLink;
};

// A session server's quick-play session starts by itself this long after its second machine
// came, or at once at four.
inline constexpr Duration kQuickPlayCountdown = std::chrono::seconds{5};
// On a session server, nobody sits at the host to end a report: one no machine has ended ends
// by itself this long after the server has played the round out.
inline constexpr Duration kServerReportLimit = std::chrono::seconds{10};

// A machine from which nothing at all arrives for this long is taken for gone.
inline constexpr Duration kSilenceLimit = std::chrono::seconds{2};
// A machine from which nothing has arrived for this long makes the link unsteady: the players
// are warned well before anyone is dropped.
inline constexpr Duration kUnsteadyAfter = std::chrono::milliseconds{500};
inline constexpr const char* kLinkUnsteadyNote = "LINK UNSTEADY";
// A joiner that has not been let in by then gives up.
inline constexpr Duration kJoinLimit = std::chrono::seconds{5};

class NetworkSide {
 public:
  // A finished game waits at most this long for its last keys to reach the others.
  static constexpr Duration kLingerLimit = std::chrono::seconds{2};

  virtual ~NetworkSide() = default;
  NetworkSide(const NetworkSide&) = delete;
  NetworkSide& operator=(const NetworkSide&) = delete;

  // Takes what the network has brought and does what is due: answers, keys to send, the watch
  // on silence, round starts. Throws NetworkBrokeOff when the game cannot go on here.
  virtual void service() = 0;

  virtual bool hosting() const = 0;
  // The title's status line on this machine, in its role's words (see network_title.h).
  virtual std::string titleStatus(const TitleStatus& status) const = 0;
  // This machine's number: 1 for the host; 0 while a joiner waits to be let in.
  int localMachine() const { return local_; }
  // The machines connected, as the title shows them, and how many machines watch; counts up
  // with each change.
  MachineSet roster() const { return roster_; }
  int watching() const { return watching_; }
  long rosterChanges() const { return rosterChanges_; }
  const std::string& hostName() const { return setup_.hostName; }
  // The session's code and link base: the host's own, or on a joiner as its welcome told them.
  std::uint64_t sessionCode() const { return sessionCode_; }
  const std::string& linkBase() const { return linkBase_; }
  // Whether a session server holds the session (on a joiner, once welcomed).
  bool byServer() const { return byServer_; }
  // How the title ends, as the host last told it; the countdown's end on this machine's clock.
  const TitleRule& titleRule() const { return rule_; }
  virtual std::optional<Instant> titleStartsAt() const = 0;
  // Whether some machine this one hears from directly has been quiet for kUnsteadyAfter.
  bool linkUnsteady() const { return unsteady_; }

  // The waits: 0 the title, r the report after round r. A key on this machine ends the wait for
  // everyone (on a joiner, once the host has heard of it).
  virtual void keyInWait(std::uint32_t wait) = 0;
  bool waitOver(std::uint32_t wait) const { return log_.waitOver(wait); }
  // Once the title is over: the seed, the machines and the last round.
  const std::optional<TitleOver>& agreed() const { return log_.title(); }
  // The session as this machine knows every machine has confirmed it: the title's end, the
  // rounds' starts and the waits over, and on the host the steps confirmed in each round.
  const ConfirmedLog& log() const { return log_; }

  // Round `round`'s arena is drawn here. Its start, once the host has told it, on this clock.
  virtual void readyForRound(std::uint32_t round) = 0;
  virtual std::optional<Instant> roundStart(std::uint32_t round) const = 0;
  std::optional<MachineSet> roundMachines(std::uint32_t round) const;
  // This machine's pace in round `round`, as the host set it.
  RoundPace roundPace(std::uint32_t round) const;
  // The round being played, from its first step until the next round is ready: keys go to it
  // and from it.
  void beginRound(std::uint32_t round, RollbackRound& rollback);
  // New keys were played here: they go out now rather than with the next beat.
  void keysPlayed();
  // How far this machine's steps are behind their nominal pace, for the others' easing.
  void setLateness(Duration lateness) { lateness_ = lateness; }
  // The earliest moment a step of a round this machine only follows is shown here, on this
  // machine's clock; none: as soon as it is confirmed.
  virtual std::optional<Instant> showFollowedAt(const Start& start, long step) const {
    (void)start;
    (void)step;
    return std::nullopt;
  }
  // How far this machine's steps are ahead of the slowest other machine's.
  virtual Duration aheadOfSlowest() const = 0;
  // This machine's state after so many steps of a round, to be compared with the others'.
  virtual void submitCheck(const Check& check) = 0;

  // The game's end is agreed on this machine (Escape, or the last round played out): a machine
  // that leaves from now on has played its part, even the host.
  void windDown() { finishing_ = true; }
  // The game ends here for a reason every machine sees for itself (Escape, the last round):
  // what this machine owes the others still goes out until they have it or kLingerLimit has
  // passed. Then the connections are closed.
  void finish();
  // The connections are closed at once.
  void leave();

  NetworkTotals totals() const { return network_.totals(); }

 protected:
  NetworkSide(Network& network, Clock& clock, NetworkSetup setup);

  // Whether this machine still owes the others something at the session's end: keys, or on the
  // host what its followers have not been told.
  virtual bool owesMore() const { return owesKeys(); }

  // Whether nothing at all has come from the other end of `link` for longer than `limit`. Any
  // datagram counts, even one whose message still waits behind a lost one: a link that only
  // delivers late is not a silent one. Once the network no longer knows the connection, the
  // link keeps the last time it was heard.
  bool silentFor(PeerLink& link, Duration limit) const {
    const Instant now = clock_.now();
    const Duration heard = network_.sinceHeard(link.connection);
    if (heard != Duration::max()) link.lastHeard = std::max(link.lastHeard, now - heard);
    return now - link.lastHeard > limit;
  }

  // Takes the events the network has brought, at most so many a turn, and looks at how steady
  // the links are. False once the side has closed on the way.
  bool takeEvents();
  // A link just made (the joiner's to the host, or a machine's to the host) and one lost.
  virtual void connected(PeerLink& link) = 0;
  virtual void disconnected(Connection connection) = 0;
  // A message read whole, on its right channel, from a link.
  virtual void received(PeerLink& link, const Message& message) = 0;
  // A message that breaks the protocol.
  virtual void malformed(PeerLink& link, const std::string& what) = 0;

  // Whose keys go out over `link`, whose acknowledgements, and the lateness it is told.
  virtual MachineSet keysCarriedTo(const PeerLink& link) const = 0;
  virtual MachineSet acksSentTo(const PeerLink& link) const = 0;
  virtual Duration latenessTold(const PeerLink& link) const = 0;
  // Whose acknowledgements count when they come in, and whose keys may come over `link`.
  virtual MachineSet acksCounted() const = 0;
  virtual MachineSet keysAcceptedFrom(const PeerLink& link) const = 0;
  // Whether the keys played here go out at once over `link`.
  virtual bool takesKeysAtOnce(const PeerLink& link) const = 0;

  void takeInputs(PeerLink& link, const Inputs& inputs);
  // Inputs to every link of the round that has news due (PeerLink::newsDue).
  void sendDueInputs(Instant now);
  void sendInputs(PeerLink& link);
  void send(Connection connection, const Message& message);
  [[noreturn]] void breakOff(const std::string& message);
  // Notes when some machine goes quiet for kUnsteadyAfter, and when all are heard again.
  void watchSteadiness();
  void showSteadiness(bool unsteady, const std::string& quiet);
  // Who is at the other end of a link, for messages: "machine 3", or "the server".
  std::string whoIsAt(const PeerLink& link) const;
  void tell(const std::string& line) const;
  PeerLink* linkOf(int machine);
  const PeerLink* linkOf(int machine) const;
  std::uint32_t latestRound() const { return log_.latestRound(); }
  bool owesKeys() const;

  Network& network_;
  Clock& clock_;
  NetworkSetup setup_;
  int local_ = 0;
  std::map<Connection, PeerLink> links_;
  MachineSet roster_;
  int watching_ = 0;
  long rosterChanges_ = 0;
  TitleRule rule_;
  std::uint64_t sessionCode_ = 0;
  std::string linkBase_;
  bool byServer_ = false;
  ConfirmedLog log_;

  std::uint32_t roundNumber_ = 0;
  RollbackRound* round_ = nullptr;
  MachineSet playing_;  // the machines still in the game, once the title is over

  std::uint32_t sequence_ = 0;
  Duration lateness_{};
  Instant startedAt_{};
  bool finishing_ = false;
  bool closed_ = false;
  bool unsteady_ = false;
  bool noteBeside_ = false;  // the note told to setup_.linkNote
};

// What players read of machines that parted.
std::string desyncText(const Desync& desync);

// The side `setup.role` names.
std::unique_ptr<NetworkSide> makeNetworkSide(Network& network, Clock& clock, NetworkSetup setup);

}  // namespace korva
