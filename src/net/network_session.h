// The session between the machines of a network game, as one machine takes part in it: the host
// that the others join, or one of them. It lets machines in (or turns them away), ends the title
// and each report for all, agrees on when each round starts, carries every machine's keys to
// the others through the host, keeps the clocks together, watches for machines that go silent,
// and compares the machines' states so that none plays on having parted from the others.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "net/clock_sync.h"
#include "net/rollback.h"
#include "net/wire.h"
#include "platform/clock.h"
#include "platform/network.h"

namespace korva {

// The session cannot go on on this machine: why, for the player, and the exit status.
struct SessionOver {
  int status = 1;
  std::string message;
};

enum class SessionRole { Host, Joiner };

struct SessionSetup {
  SessionRole role = SessionRole::Host;
  std::uint64_t code = 0;
  std::string gameVersion;
  // The host's: the seed the session plays on (the time of day when none), and the round after
  // which the session ends for everyone (none: only Escape ends it).
  std::optional<std::uint64_t> seed;
  std::uint32_t lastRound = 0;
  // A joiner's: the host as the player named it, for messages.
  std::string hostName;
  // Told a line for each thing worth knowing that is no player's business on the screen: who
  // joined, who was turned away or dropped and why.
  std::function<void(const std::string&)> note;
};

// A machine that says nothing for this long is taken for gone.
inline constexpr Duration kSilenceLimit = std::chrono::seconds{2};
// A joiner that has not been let in by then gives up.
inline constexpr Duration kJoinLimit = std::chrono::seconds{5};

class NetworkSession {
 public:
  // Keys and their acknowledgements go out at least this often during a round.
  static constexpr Duration kInputsInterval = std::chrono::milliseconds{40};
  static constexpr Duration kPingInterval = std::chrono::milliseconds{250};
  // A finished session waits at most this long for its last keys to reach the others.
  static constexpr Duration kLingerLimit = std::chrono::seconds{2};

  NetworkSession(Network& network, Clock& clock, SessionSetup setup);

  // Takes what the network has brought and does what is due: answers, keys to send, the watch
  // on silence, the start of the next round once every machine is ready. Throws SessionOver
  // when the session cannot go on on this machine.
  void service();

  bool hosting() const { return setup_.role == SessionRole::Host; }
  // This machine's number: 1 for the host; 0 while a joiner waits to be let in.
  int localMachine() const { return local_; }
  // The machines connected, as the title shows them; counts up with each change.
  MachineSet roster() const { return roster_; }
  long rosterChanges() const { return rosterChanges_; }
  const std::string& hostName() const { return setup_.hostName; }

  // The waits: 0 the title, r the report after round r. A key on this machine ends the wait for
  // everyone (on a joiner, once the host has heard of it).
  void keyInWait(std::uint32_t wait);
  bool waitOver(std::uint32_t wait) const;
  // Once the title is over: the seed, the machines and the last round.
  const std::optional<TitleOver>& session() const { return titleOver_; }

  // Round `round`'s arena is drawn here. Its start, once the host has told it, on this clock.
  void readyForRound(std::uint32_t round);
  std::optional<Instant> roundStart(std::uint32_t round) const;
  std::optional<MachineSet> roundMachines(std::uint32_t round) const;
  // The round being played, from its first step until the next round is ready: keys go to it
  // and from it.
  void playRound(std::uint32_t round, RollbackRound& rollback);
  // New keys were played here: they go out now rather than with the next beat.
  void keysPlayed();
  // How far this machine's steps are behind their nominal pace, for the others' easing.
  void setLateness(Duration lateness) { lateness_ = lateness; }
  // How far this machine's steps are ahead of the slowest other machine's.
  Duration aheadOfSlowest() const;
  // This machine's state after so many steps of a round, to be compared with the others'.
  void submitCheck(const Check& check);

  // The session's end is agreed on this machine (Escape, or the last round played out): a
  // machine that leaves from now on has played its part, even the host.
  void windDown() { finishing_ = true; }
  // The session ends here for a reason every machine sees for itself (Escape, the last round):
  // what this machine owes the others still goes out until they have it or kLingerLimit has
  // passed. Then the connections are closed.
  void finish();
  // The connections are closed at once.
  void leave();

  NetworkTotals totals() const { return network_.totals(); }

 private:
  // What this machine knows of one other machine it is connected to.
  struct Link {
    Connection connection = 0;
    int machine = 0;  // 0 before the hello (on the host)
    Instant connectedAt{};
    Instant lastHeard{};
    // The latest keys each machine's keys are known through at the other end, this round.
    std::array<long, kMostMachines> acked{};
    // The last step whose key went out to the other end, each machine, this round.
    std::array<long, kMostMachines> keySentThrough{};
    std::optional<Instant> inputsSentAt;
    std::uint32_t lastSequence = 0;
    bool sequenceSeen = false;
    Duration lateness{};
    Duration roundTrip{};
    std::uint32_t readyFor = 0;
    std::map<std::pair<std::uint32_t, std::uint32_t>, Check> checks;  // waiting for the host's
  };

  void handle(const NetworkEvent& event);
  void handleAsHost(Link& link, const Message& message);
  void handleAsJoiner(const Message& message);
  void handleHello(Link& link, const Hello& hello);
  void handleInputs(Link& link, const Inputs& inputs);
  void handleCheckFromJoiner(Link& link, const Check& check);
  // A message that breaks the protocol: the machine is dropped (on the host) or the session is
  // over (on a joiner).
  void malformed(Link& link, const std::string& what);

  void send(Connection connection, const Message& message);
  void sendToJoiners(const Message& message);
  void sendInputs(Link& link, bool keysOnly);
  bool hasUnsentKeys(const Link& link) const;
  void watchSilence();
  void startRoundWhenReady();
  void endTitle();
  void endWait(std::uint32_t wait);
  void dropMachine(int machine, const std::string& why);
  void compare(int machine, const Check& theirs, const Check& ours);
  [[noreturn]] void over(int status, const std::string& message);
  bool owesKeys() const;
  Link* linkOf(int machine);
  std::uint32_t latestRound() const;
  void tell(const std::string& line) const;

  Network& network_;
  Clock& clock_;
  SessionSetup setup_;
  int local_ = 0;
  std::map<Connection, Link> links_;
  MachineSet roster_;
  long rosterChanges_ = 0;
  std::optional<TitleOver> titleOver_;
  std::int64_t waitsOverThrough_ = -1;
  bool waitKeySent_ = false;
  std::uint32_t waitKeyFor_ = 0;

  std::uint32_t readyFor_ = 0;
  std::map<std::uint32_t, Start> starts_;
  std::uint32_t roundNumber_ = 0;
  RollbackRound* round_ = nullptr;
  MachineSet sessionMachines_;  // those still in the session, once the title is over

  std::uint32_t sequence_ = 0;
  Duration lateness_{};
  Duration groupLateness_{};  // from the host: the slowest other machine's
  std::map<std::pair<std::uint32_t, std::uint32_t>, Check> ownChecks_;

  ClockSync clockSync_;
  std::uint32_t pingSequence_ = 0;
  std::optional<Instant> pingSentAt_;
  bool reachedHost_ = false;
  Instant startedAt_{};
  bool finishing_ = false;
  bool closed_ = false;
};

}  // namespace korva
