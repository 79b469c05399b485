// The messages machines of a network session send each other, their byte form, and the decoder
// that checks every field of a message before anything uses it. Every message fits a fixed
// bound and decodes into fixed-size records: nothing read from the network sizes an allocation.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <variant>

#include "core/session_limits.h"
#include "net/key_code.h"
#include "net/round_pace_bounds.h"
#include "platform/network.h"

namespace korva {

// Raised whenever a message's form or meaning changes; machines of two versions never play.
// Whatever else changes, a hello begins with the magic, the version, the code and the game's
// version, and a refusal with its reason, the host's version and the host's game version, so
// that machines of any two versions can tell each other which versions they are.
inline constexpr std::uint16_t kProtocolVersion = 6;
// The machine a host plays as. A session server plays as none: there all four are players'.
inline constexpr int kHostMachine = 1;
// No message carries more steps of one machine's keys (the session's own limits are in
// core/session_limits.h).
inline constexpr int kMostStepsInBlock = 64;
inline constexpr std::size_t kLongestGameVersion = 32;
// How far behind its nominal pace a machine can say it is, in microseconds (about 33 minutes).
inline constexpr std::int32_t kMostLatenessUs = 2000000000;
inline constexpr std::int32_t kLongestRoundTripUs = 10000000;
// The join code has this many bits: 10 letters of 5 bits.
inline constexpr int kJoinCodeBits = 50;
// No host holds its watchers further behind the players (an hour).
inline constexpr std::uint32_t kLongestWatchDelayMs = 3600000;
// No message carries more of a round's confirmed steps, or more of them that had inputs.
inline constexpr std::uint16_t kMostConfirmedSteps = 60000;
inline constexpr std::size_t kMostConfirmedEntries = 120;
inline constexpr std::size_t kSeatTokenBytes = 16;
// The start of a session server's links, "https://korva.example.org": the session's link is it,
// "/#" and the code.
inline constexpr std::size_t kLongestLinkBase = 96;

// Machines 1..4 as four bits; machine 1 is the host's, or on a session server a player's.
class MachineSet {
 public:
  MachineSet() = default;
  static std::optional<MachineSet> fromBits(std::uint8_t bits);
  // None is in it: no machine (a watcher's or a server's own place) nor any past the fourth.
  bool has(int machine) const {
    return machine >= 1 && machine <= kMostMachines && ((bits_ >> (machine - 1)) & 1) != 0;
  }
  void add(int machine) { bits_ = static_cast<std::uint8_t>(bits_ | (1 << (machine - 1))); }
  void remove(int machine) { bits_ = static_cast<std::uint8_t>(bits_ & ~(1 << (machine - 1))); }
  int count() const;
  std::uint8_t bits() const { return bits_; }
  friend bool operator==(const MachineSet&, const MachineSet&) = default;

 private:
  std::uint8_t bits_ = 0;
};

// Short printable text with its room fixed in advance.
template <std::size_t N>
struct BoundedText {
  std::array<char, N> chars{};
  std::uint8_t size = 0;
  std::string_view view() const { return {chars.data(), size}; }
  static BoundedText of(std::string_view text) {
    BoundedText bounded;
    bounded.size = static_cast<std::uint8_t>(std::min(text.size(), N));
    for (std::size_t i = 0; i < bounded.size; ++i) bounded.chars[i] = text[i];
    return bounded;
  }
};

// What a machine that a host let in before gives back when it comes again, so that nobody else
// can take its place: random bytes the host handed it at its welcome, good for one coming back.
// All zero: none.
struct SeatToken {
  std::array<std::uint8_t, kSeatTokenBytes> bytes{};
  bool empty() const;
  friend bool operator==(const SeatToken&, const SeatToken&) = default;
};

// What a machine comes to a session for: a place among its machines, or only to watch.
enum class Joining : std::uint8_t { Play = 1, Watch = 2 };

// What a machine asks to join: the session its code names, or on a session server a new
// session of its own (private: only its code lets others in) or any public one with room.
enum class SessionAsk : std::uint8_t { ByCode = 0, NewSession = 1, QuickPlay = 2 };
inline constexpr std::uint8_t kLastSessionAsk = 2;

// The first message of a machine that joins: which protocol it speaks, the code it was given
// (0 when it asks a session server for a new or any session), its game's version, whether it
// comes to play or to watch, the token of the place it had before, if it had one, and what it
// asks for. A hello of another protocol is read only as far as its game's version (left empty
// when it cannot be read).
struct Hello {
  std::uint16_t version = kProtocolVersion;
  std::uint64_t code = 0;
  BoundedText<kLongestGameVersion> gameVersion;
  Joining joining = Joining::Play;
  SeatToken token;
  SessionAsk ask = SessionAsk::ByCode;
};

// The host's answer. A machine let in on the title plays as `machine` from now on; one that came
// later to play, or to watch, is machine 0 and is told the session from its start (a late one
// is seated at a round's start, see Seat). `full`: no place is free for a machine that came to
// play, so it watches meanwhile. A watcher is shown the game `watchDelayMs` behind the players.
// `token` is what a machine that came to play comes back with; a watcher gets none. And the
// session it is in: its code (which a machine that asked for a new or any session learns
// here), whether a session server holds it (which plays as no machine, so that machine 1 may
// be a player's), and the start of its link when the host gives one.
struct Welcome {
  std::uint8_t machine = 0;
  bool full = false;
  std::uint32_t watchDelayMs = 0;
  SeatToken token;
  std::uint64_t code = 0;
  bool server = false;
  BoundedText<kLongestLinkBase> linkBase;
};

enum class RefusalReason : std::uint8_t {
  WrongProtocol = 1,
  WrongGameVersion,
  WrongCode,
  SessionFull,
  SessionStarted,
  UnknownToken,  // a token the host never handed out, used already, or another session's
  // A session server's limits, each with its figure in the refusal.
  ServerFull,           // it holds its most sessions
  SessionsFromAddress,  // the machine's address opened its most new sessions this minute
  MachinesFromAddress,  // the machine's address has its most machines on the server
  NotAServer,           // a new or any session asked of a host of one session
};
inline constexpr std::uint8_t kLastRefusalReason = 10;

// The host turns a machine away, saying which protocol and game version it has itself, the
// figure of the limit it met (0 for a refusal that is no limit's), and whether it is a session
// server. A refusal of another protocol is read only as far as the host's game version (left
// empty when it cannot be read).
struct Refusal {
  RefusalReason reason = RefusalReason::WrongCode;
  std::uint16_t hostVersion = kProtocolVersion;
  BoundedText<kLongestGameVersion> hostGameVersion;
  std::uint32_t limit = 0;
  bool server = false;
};

// How the title ends, as the host tells it with the roster: a key on any machine (a host with a
// player at it); the key of one machine, once another is in (a session server's new session:
// the machine that made it, or after it left the one that came next); or by itself at a moment
// the host names (a session server's quick play), 0 while it does not count down.
struct TitleRule {
  enum class Kind : std::uint8_t { AnyKey = 0, StarterKey = 1, Countdown = 2 };
  Kind kind = Kind::AnyKey;
  std::uint8_t starter = 0;   // StarterKey: the machine whose key starts, 0 for none yet
  std::int64_t startsAt = 0;  // Countdown: on the host's clock (nanoseconds)
  friend bool operator==(const TitleRule&, const TitleRule&) = default;
};
inline constexpr std::uint8_t kLastTitleRule = 2;

// The machines connected to the host, how many machines watch, and how the title ends, told to
// all whenever any of them changes on the title.
struct Roster {
  MachineSet machines;
  std::uint16_t watching = 0;
  TitleRule rule;
};

// The title is over: the session plays on this seed with these machines, and ends after
// `lastRound` (0: when someone presses Escape).
struct TitleOver {
  std::uint64_t seed = 0;
  MachineSet machines;
  std::uint32_t lastRound = 0;
};

// Waits are numbered: 0 the title, r the report after round r.
struct WaitKey {  // a machine's key during a wait, to the host
  std::uint32_t wait = 0;
};
struct WaitOver {  // the host ends a report wait for everyone
  std::uint32_t wait = 0;
};

// A machine has drawn round `round`'s arena and waits for its first step.
struct Ready {
  std::uint32_t round = 0;
};

// Round `round`'s first step is played at `startAt` on the host's clock (nanoseconds), by these
// machines, machine m at the pace at m - 1 (the others' are the default).
struct Start {
  std::uint32_t round = 0;
  std::int64_t startAt = 0;
  MachineSet machines;
  std::array<RoundPace, kMostMachines> paces{};
};

// The keys of `count` steps of one machine from step `from`: the steps not listed had no key.
struct KeyAt {
  std::uint8_t offset = 0;  // from `from`
  KeyCode key = kNoKey;
};
struct InputBlock {
  std::uint8_t machine = 0;
  std::uint32_t from = 0;
  std::uint8_t count = 0;
  std::uint8_t keyCount = 0;
  std::array<KeyAt, kMostStepsInBlock> keys{};
};
// The sender has every key of `machine` before step `knownThrough`.
struct InputAck {
  std::uint8_t machine = 0;
  std::uint32_t knownThrough = 0;
};
// Sent many times a second on the fast channel. Every key not yet acknowledged goes again in
// each, so a lost one is made good by the next.
struct Inputs {
  std::uint32_t round = 0;
  std::uint32_t sequence = 0;   // grows with each one sent, so an old one is known as such
  std::int32_t latenessUs = 0;  // how far the sender's steps (or the others', from the host)
                                // are behind their nominal pace
  std::uint8_t ackCount = 0;
  std::array<InputAck, kMostMachines> acks{};
  std::uint8_t blockCount = 0;
  std::array<InputBlock, kMostMachines> blocks{};
};

// The state checksum after `steps` steps of a round, or after its settlement (`final`).
struct Check {
  std::uint32_t round = 0;
  std::uint32_t steps = 0;
  bool final = false;
  std::uint64_t checksum = 0;
};

// A machine is gone: from step `fromStep` of `round` it has no keys and its riders return to the
// computer pilot.
struct Drop {
  std::uint8_t machine = 0;
  std::uint32_t round = 0;
  std::uint32_t fromStep = 0;
};

// The machines' states parted: `machine`'s check after `steps` steps of `round` differed from the
// host's.
struct Desync {
  std::uint32_t round = 0;
  std::uint32_t steps = 0;
  bool final = false;
  std::uint8_t machine = 0;
};

// The clocks: a machine asks, the host answers with its own time. Also how each side knows the
// other is still there.
struct Ping {
  std::uint32_t sequence = 0;
  std::int64_t sentAt = 0;
  std::int32_t roundTripUs = 0;  // the slowest of the sender's recent round trips, 0 before
                                 // it has enough of them to tell
};
struct Pong {
  std::uint32_t sequence = 0;
  std::int64_t pingSentAt = 0;
  std::int64_t hostTime = 0;
};

// Steps of round `round` from step `from` that every machine has confirmed, to a machine that
// follows the session: `count` steps, of which those listed had inputs (keys of the machines in
// `keyed`, in the machines' order, and the machines leaving at that step); the others had none.
struct ConfirmedEntry {
  std::uint16_t offset = 0;  // from `from`
  MachineSet leaving;        // may be empty here
  std::uint8_t keyed = 0;    // the machines with a key at the step, as MachineSet bits
  std::array<KeyCode, kMostMachines> keys{};  // machine m's at m - 1
};
struct Confirmed {
  std::uint32_t round = 0;
  std::uint32_t from = 0;
  std::uint16_t count = 0;
  std::uint8_t entryCount = 0;
  std::array<ConfirmedEntry, kMostConfirmedEntries> entries{};
};

// To a machine that follows because it came late: from round `round`'s start it plays as
// `machine`, the round's Start following; or, as machine 0, it still only follows that round,
// `full` when no place was free for it.
struct Seat {
  std::uint8_t machine = 0;
  std::uint32_t round = 0;
  bool full = false;
};

// To a follower: everything of the session has been told, and the host leaves. What it has not
// shown yet is its to show, though the host is gone.
struct AllTold {};

// A session server's answer instead of a welcome, when the session the machine asked for is on
// another server of its fleet, or the fleet's directory placed it on one: the machine joins that
// server with this code, as the session's link would have it (the page at the link base, a
// desktop at the link's host on `port`, UDP).
struct Elsewhere {
  std::uint64_t code = 0;
  std::uint16_t port = 0;
  BoundedText<kLongestLinkBase> linkBase;
};

using Message =
    std::variant<Hello, Welcome, Refusal, Roster, TitleOver, WaitKey, WaitOver, Ready, Start,
                 Inputs, Check, Drop, Desync, Ping, Pong, Confirmed, Seat, AllTold, Elsewhere>;

// The channel each kind travels on: the fast one for keys and clocks, the sure one otherwise.
NetworkChannel channelOf(const Message& message);

struct EncodedMessage {
  std::array<std::uint8_t, kLargestDatagram> bytes{};
  std::size_t size = 0;
  std::span<const std::uint8_t> view() const { return std::span{bytes}.first(size); }
};

EncodedMessage encodeMessage(const Message& message);

// The message, or nothing when any field is out of its range, the bytes are too few or too many,
// or the kind is unknown.
std::optional<Message> decodeMessage(std::span<const std::uint8_t> bytes);

}  // namespace korva
