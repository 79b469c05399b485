// The messages' byte form: a kind byte, then the fields in little-endian order, nothing after.
#include "net/wire.h"

#include <type_traits>

namespace korva {
namespace {

// The first bytes of every hello, whatever its version: a datagram that lacks them is no
// machine of this game.
constexpr std::array<std::uint8_t, 4> kHelloMagic{'K', 'R', 'V', 'A'};

// The kind byte of each message is its place in Message, from 1.
template <typename Kind, std::size_t I = 0>
constexpr std::uint8_t kindOf() {
  // Walks the alternatives of Message at compile time until the type matches: Hello gives 1,
  // Welcome 2, Pong 15. The order of the variant is therefore part of the protocol, and a kind
  // inserted in the middle renumbers those after it. A type that is not in Message does not
  // compile.
  if constexpr (std::is_same_v<std::variant_alternative_t<I, Message>, Kind>) {
    return static_cast<std::uint8_t>(I + 1);
  } else {
    return kindOf<Kind, I + 1>();
  }
}

class Writer {
 public:
  explicit Writer(EncodedMessage& out) : out_(out) {}
  void byte(std::uint8_t value) {
    // Bytes beyond the room of the datagram are dropped, so `size` stays within the array.
    if (out_.size < out_.bytes.size()) out_.bytes[out_.size++] = value;
  }
  void word(std::uint64_t value, int bytes) {
    // The low byte goes first whatever the machine's own byte order: 0x0102 as a u16 goes out as
    // 02, then 01.
    for (int i = 0; i < bytes; ++i) byte(static_cast<std::uint8_t>(value >> (8 * i)));
  }
  void u16(std::uint16_t value) { word(value, 2); }
  void u32(std::uint32_t value) { word(value, 4); }
  void u64(std::uint64_t value) { word(value, 8); }
  void i32(std::int32_t value) { word(static_cast<std::uint32_t>(value), 4); }
  void i64(std::int64_t value) { word(static_cast<std::uint64_t>(value), 8); }

 private:
  EncodedMessage& out_;
};

// Reads fields in order; after the first field that is missing every read fails, so a message is
// checked once at its end.
class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  bool good() const { return good_; }
  // Holds when no read or requirement has failed and no byte is left over. The readers below test
  // it last, after all the fields of a message of this protocol.
  bool atEnd() const { return good_ && at_ == bytes_.size(); }

  std::uint8_t byte() { return static_cast<std::uint8_t>(word(1)); }
  std::uint16_t u16() { return static_cast<std::uint16_t>(word(2)); }
  std::uint32_t u32() { return static_cast<std::uint32_t>(word(4)); }
  std::uint64_t u64() { return word(8); }
  // Two's complement, as C++20 converts (the page's library has no std::bit_cast).
  std::int32_t i32() { return static_cast<std::int32_t>(u32()); }
  std::int64_t i64() { return static_cast<std::int64_t>(u64()); }
  // Fails the reading when the condition does not hold: a field out of its range.
  void require(bool condition) { good_ = good_ && condition; }

 private:
  std::uint64_t word(std::size_t count) {
    // `at_` moves forward only after this check, so it cannot pass the size and the subtraction
    // cannot wrap. A failed read gives 0, which a caller must not take for a value that was sent.
    if (!good_ || bytes_.size() - at_ < count) {
      good_ = false;
      return 0;
    }
    std::uint64_t value = 0;
    // Each byte is widened to 64 bits before the shift, because the last of eight bytes moves up
    // by 56 places, more than an int holds.
    for (std::size_t i = 0; i < count; ++i) value |= std::uint64_t{bytes_[at_ + i]} << (8 * i);
    at_ += count;
    return value;
  }

  std::span<const std::uint8_t> bytes_;
  std::size_t at_ = 0;
  bool good_ = true;
};

bool validRound(std::uint32_t round) {
  return round >= 1 && round <= kMostSessionRounds;
}
bool validWait(std::uint32_t wait) {
  return wait <= kMostSessionRounds;
}
bool validMachine(int machine) {
  return machine >= 1 && machine <= kMostMachines;
}

// Machines 1 to 4, perhaps none: those that leave, those that typed a key. Machine 1 too
// leaves: on a session server it is a player's, and one that goes mid-round is in the log.
std::optional<MachineSet> readSomeMachines(Reader& in) {
  const std::uint8_t bits = in.byte();
  in.require(bits <= 0x0F);
  if (!in.good()) return std::nullopt;
  MachineSet set;
  for (int m = 1; m <= kMostMachines; ++m) {
    if ((bits >> (m - 1)) & 1) set.add(m);
  }
  return set;
}

void writeToken(Writer& out, const SeatToken& token) {
  for (const std::uint8_t b : token.bytes) out.byte(b);
}
SeatToken readToken(Reader& in) {
  SeatToken token;
  for (std::uint8_t& b : token.bytes) b = in.byte();
  return token;
}

// An empty result also fails the reader, so a caller may dereference it once atEnd() has held.
std::optional<MachineSet> readMachines(Reader& in) {
  const auto machines = MachineSet::fromBits(in.byte());
  in.require(machines.has_value());
  return machines;
}

// ---- each kind's fields ---------------------------------------------------------------------

// Printable text behind its length byte.
template <std::size_t N>
void writeText(Writer& out, const BoundedText<N>& text) {
  out.byte(text.size);
  for (std::size_t i = 0; i < text.size; ++i) out.byte(static_cast<std::uint8_t>(text.chars[i]));
}
template <std::size_t N>
BoundedText<N> readText(Reader& in) {
  BoundedText<N> text;
  text.size = in.byte();
  in.require(text.size <= N);
  for (std::size_t i = 0; in.good() && i < text.size; ++i) {
    const std::uint8_t c = in.byte();
    in.require(c >= ' ' && c <= '~');
    text.chars[i] = static_cast<char>(c);
  }
  if (!in.good()) text.size = 0;
  return text;
}

void writeGameVersion(Writer& out, const BoundedText<kLongestGameVersion>& version) {
  writeText(out, version);
}
BoundedText<kLongestGameVersion> readGameVersion(Reader& in) {
  return readText<kLongestGameVersion>(in);
}

void write(Writer& out, const Hello& m) {
  for (const std::uint8_t b : kHelloMagic) out.byte(b);
  out.u16(m.version);
  out.u64(m.code);
  writeGameVersion(out, m.gameVersion);
  out.byte(static_cast<std::uint8_t>(m.joining));
  writeToken(out, m.token);
  out.byte(static_cast<std::uint8_t>(m.ask));
}
std::optional<Message> readHello(Reader& in) {
  for (const std::uint8_t b : kHelloMagic) in.require(in.byte() == b);
  Hello m;
  m.version = in.u16();
  if (!in.good()) return std::nullopt;
  if (m.version != kProtocolVersion) {
    // Another protocol's hello may go on differently after its game's version, or even before:
    // what can be read of the first fields is kept, the rest passed over.
    Reader rest = in;
    rest.u64();
    const auto version = readGameVersion(rest);
    if (rest.good()) m.gameVersion = version;
    return m;
  }
  m.code = in.u64();
  in.require(m.code < (std::uint64_t{1} << kJoinCodeBits));
  m.gameVersion = readGameVersion(in);
  const std::uint8_t joining = in.byte();
  in.require(joining == static_cast<std::uint8_t>(Joining::Play) ||
             joining == static_cast<std::uint8_t>(Joining::Watch));
  m.joining = static_cast<Joining>(joining);
  m.token = readToken(in);
  // A watcher has no place to come back to.
  in.require(m.joining == Joining::Play || m.token.empty());
  const std::uint8_t ask = in.byte();
  in.require(ask <= kLastSessionAsk);
  m.ask = static_cast<SessionAsk>(ask);
  // A machine that asks for a new or any session has no code to give.
  in.require(m.ask == SessionAsk::ByCode || m.code == 0);
  if (!in.atEnd()) return std::nullopt;
  return m;
}

void write(Writer& out, const Welcome& m) {
  out.byte(m.machine);
  out.byte(m.full ? 1 : 0);
  out.u32(m.watchDelayMs);
  writeToken(out, m.token);
  out.u64(m.code);
  out.byte(m.server ? 1 : 0);
  writeText(out, m.linkBase);
}
std::optional<Message> readWelcome(Reader& in) {
  Welcome m;
  m.machine = in.byte();
  // A host plays as machine 1 itself; a session server plays as none, so that any may be a
  // player's. 0 is a machine let in later, or to watch.
  const std::uint8_t full = in.byte();
  m.full = full == 1;
  m.watchDelayMs = in.u32();
  in.require(m.watchDelayMs <= kLongestWatchDelayMs);
  m.token = readToken(in);
  m.code = in.u64();
  in.require(m.code < (std::uint64_t{1} << kJoinCodeBits));
  const std::uint8_t server = in.byte();
  in.require(server <= 1);
  m.server = server == 1;
  in.require(m.machine == 0 ||
             (validMachine(m.machine) && (m.server || m.machine != kHostMachine)));
  in.require(full <= 1 && (full == 0 || m.machine == 0));
  m.linkBase = readText<kLongestLinkBase>(in);
  if (!in.atEnd()) return std::nullopt;
  return m;
}

void write(Writer& out, const Refusal& m) {
  out.byte(static_cast<std::uint8_t>(m.reason));
  out.u16(m.hostVersion);
  writeGameVersion(out, m.hostGameVersion);
  out.u32(m.limit);
  out.byte(m.server ? 1 : 0);
}
std::optional<Message> readRefusal(Reader& in) {
  const std::uint8_t reason = in.byte();
  Refusal m;
  m.hostVersion = in.u16();
  if (m.hostVersion != kProtocolVersion) {
    // A host of another protocol may give a reason this one does not know, or more after its
    // game's version: it turned this machine away all the same.
    if (!in.good()) return std::nullopt;
    m.reason = RefusalReason::WrongProtocol;
    Reader rest = in;
    const auto version = readGameVersion(rest);
    if (rest.good()) m.hostGameVersion = version;
    return m;
  }
  in.require(reason >= 1 && reason <= kLastRefusalReason);
  m.reason = static_cast<RefusalReason>(reason);
  m.hostGameVersion = readGameVersion(in);
  m.limit = in.u32();
  const std::uint8_t server = in.byte();
  in.require(server <= 1);
  m.server = server == 1;
  if (!in.atEnd()) return std::nullopt;
  return m;
}

void write(Writer& out, const Roster& m) {
  out.byte(m.machines.bits());
  out.u16(m.watching);
  out.byte(static_cast<std::uint8_t>(m.rule.kind));
  out.byte(m.rule.starter);
  out.i64(m.rule.startsAt);
}
std::optional<Message> readRoster(Reader& in) {
  const auto machines = readMachines(in);
  Roster m;
  m.watching = in.u16();
  const std::uint8_t kind = in.byte();
  in.require(kind <= kLastTitleRule);
  m.rule.kind = static_cast<TitleRule::Kind>(kind);
  m.rule.starter = in.byte();
  in.require(m.rule.starter <= kMostMachines);
  // Only a starter's key names a starter; only a countdown names a moment.
  in.require(m.rule.kind == TitleRule::Kind::StarterKey || m.rule.starter == 0);
  m.rule.startsAt = in.i64();
  in.require(m.rule.kind == TitleRule::Kind::Countdown || m.rule.startsAt == 0);
  if (!in.atEnd()) return std::nullopt;
  m.machines = *machines;
  return m;
}

void write(Writer& out, const TitleOver& m) {
  out.u64(m.seed);
  out.byte(m.machines.bits());
  out.u32(m.lastRound);
}
std::optional<Message> readTitleOver(Reader& in) {
  TitleOver m;
  m.seed = in.u64();
  const auto machines = readMachines(in);
  m.lastRound = in.u32();
  // 0 passes too, as it means a session without a fixed last round.
  in.require(m.lastRound <= kMostSessionRounds);
  if (!in.atEnd()) return std::nullopt;
  m.machines = *machines;
  return m;
}

void write(Writer& out, const WaitKey& m) {
  out.u32(m.wait);
}
void write(Writer& out, const WaitOver& m) {
  out.u32(m.wait);
}
// WaitKey and WaitOver have the same single field, so the kind byte alone tells a key from the end
// of a wait.
template <typename WaitMessage>
std::optional<Message> readWait(Reader& in) {
  WaitMessage m;
  m.wait = in.u32();
  in.require(validWait(m.wait));
  if (!in.atEnd()) return std::nullopt;
  return m;
}

void write(Writer& out, const Ready& m) {
  out.u32(m.round);
}
std::optional<Message> readReady(Reader& in) {
  Ready m;
  m.round = in.u32();
  in.require(validRound(m.round));
  if (!in.atEnd()) return std::nullopt;
  return m;
}

void write(Writer& out, const Start& m) {
  out.u32(m.round);
  out.i64(m.startAt);
  out.byte(m.machines.bits());
  for (const RoundPace& pace : m.paces) {
    out.byte(static_cast<std::uint8_t>(pace.window));
    out.byte(static_cast<std::uint8_t>(pace.inputDelay));
  }
}
std::optional<Message> readStart(Reader& in) {
  Start m;
  m.round = in.u32();
  in.require(validRound(m.round));
  m.startAt = in.i64();
  const auto machines = readMachines(in);
  for (RoundPace& pace : m.paces) {
    pace.window = in.byte();
    pace.inputDelay = in.byte();
    in.require(pace.window >= kLeastRollbackWindow && pace.window <= kMostRollbackWindow &&
               pace.inputDelay <= kMostInputDelay);
  }
  if (!in.atEnd()) return std::nullopt;
  m.machines = *machines;
  return m;
}

// An ack takes 5 bytes, a block 7 and 2 more for each key. Four acks and four blocks of 64 keys
// come to 575 bytes with the kind byte, the figure to hold against kLargestDatagram when a limit
// or a field changes.
void write(Writer& out, const Inputs& m) {
  out.u32(m.round);
  out.u32(m.sequence);
  out.i32(m.latenessUs);
  out.byte(m.ackCount);
  for (std::size_t i = 0; i < m.ackCount && i < m.acks.size(); ++i) {
    out.byte(m.acks[i].machine);
    out.u32(m.acks[i].knownThrough);
  }
  out.byte(m.blockCount);
  for (std::size_t i = 0; i < m.blockCount && i < m.blocks.size(); ++i) {
    const InputBlock& block = m.blocks[i];
    out.byte(block.machine);
    out.u32(block.from);
    out.byte(block.count);
    out.byte(block.keyCount);
    for (std::size_t k = 0; k < block.keyCount && k < block.keys.size(); ++k) {
      out.byte(block.keys[k].offset);
      out.byte(block.keys[k].key);
    }
  }
}
std::optional<Message> readInputs(Reader& in) {
  Inputs m;
  m.round = in.u32();
  in.require(validRound(m.round));
  m.sequence = in.u32();
  m.latenessUs = in.i32();
  in.require(m.latenessUs >= -kMostLatenessUs && m.latenessUs <= kMostLatenessUs);
  m.ackCount = in.byte();
  in.require(m.ackCount <= kMostMachines);
  MachineSet acked;
  for (std::size_t i = 0; in.good() && i < m.ackCount; ++i) {
    InputAck& ack = m.acks[i];
    ack.machine = in.byte();
    // The range is tested first because has() shifts by machine - 1, which is negative for 0. A
    // machine listed twice is refused, so one ack cannot contradict another.
    in.require(validMachine(ack.machine) && !acked.has(ack.machine));
    // add() shifts in the same way, so a number that failed the test must not reach it.
    if (in.good()) acked.add(ack.machine);
    ack.knownThrough = in.u32();
    // The limit itself is allowed, because this is the step after the last one known.
    in.require(ack.knownThrough <= kMostRoundSteps);
  }
  m.blockCount = in.byte();
  in.require(m.blockCount <= kMostMachines);
  // Kept apart from `acked`: a machine may have both an ack and a block, but not two blocks.
  MachineSet blocked;
  for (std::size_t i = 0; in.good() && i < m.blockCount; ++i) {
    InputBlock& block = m.blocks[i];
    block.machine = in.byte();
    in.require(validMachine(block.machine) && !blocked.has(block.machine));
    if (in.good()) blocked.add(block.machine);
    block.from = in.u32();
    block.count = in.byte();
    in.require(block.count >= 1 && block.count <= kMostStepsInBlock);
    // The count is subtracted from the limit rather than added to `from`, since a sum with a huge
    // `from` could wrap around and pass. A block of 3 may start at kMostRoundSteps - 3 at the
    // latest.
    in.require(block.from <= kMostRoundSteps - block.count);
    block.keyCount = in.byte();
    // A step has at most one key, and as `count` is at most 64 this also keeps `k` inside `keys`.
    in.require(block.keyCount <= block.count);
    // Starts below 0 so that a key at offset 0 passes. In a block of 5 steps, offsets 0, 3, 4 are
    // taken, while 0, 3, 3 fail at the third key.
    int previous = -1;
    for (std::size_t k = 0; in.good() && k < block.keyCount; ++k) {
      KeyAt& key = block.keys[k];
      key.offset = in.byte();
      key.key = in.byte();
      // In step order, each step once, inside the block, and a real key.
      in.require(key.offset > previous && key.offset < block.count);
      in.require(key.key >= 1 && key.key <= kLargestKeyCode);
      previous = key.offset;
    }
  }
  if (!in.atEnd()) return std::nullopt;
  return m;
}

void write(Writer& out, const Check& m) {
  out.u32(m.round);
  out.u32(m.steps);
  out.byte(m.final ? 1 : 0);
  out.u64(m.checksum);
}
std::optional<Message> readCheck(Reader& in) {
  Check m;
  m.round = in.u32();
  in.require(validRound(m.round));
  m.steps = in.u32();
  in.require(m.steps <= kMostRoundSteps);
  const std::uint8_t final = in.byte();
  // Only 0 and 1 are taken, so a stray value is not read as true.
  in.require(final <= 1);
  m.final = final == 1;
  m.checksum = in.u64();
  if (!in.atEnd()) return std::nullopt;
  return m;
}

void write(Writer& out, const Drop& m) {
  out.byte(m.machine);
  out.u32(m.round);
  out.u32(m.fromStep);
}
std::optional<Message> readDrop(Reader& in) {
  Drop m;
  m.machine = in.byte();
  in.require(validMachine(m.machine));
  m.round = in.u32();
  in.require(validRound(m.round));
  m.fromStep = in.u32();
  in.require(m.fromStep <= kMostRoundSteps);
  if (!in.atEnd()) return std::nullopt;
  return m;
}

void write(Writer& out, const Desync& m) {
  out.u32(m.round);
  out.u32(m.steps);
  out.byte(m.final ? 1 : 0);
  out.byte(m.machine);
}
std::optional<Message> readDesync(Reader& in) {
  Desync m;
  m.round = in.u32();
  in.require(validRound(m.round));
  m.steps = in.u32();
  in.require(m.steps <= kMostRoundSteps);
  const std::uint8_t final = in.byte();
  in.require(final <= 1);
  m.final = final == 1;
  m.machine = in.byte();
  // The host's own number passes here, unlike in a drop.
  in.require(validMachine(m.machine));
  if (!in.atEnd()) return std::nullopt;
  return m;
}

void write(Writer& out, const Ping& m) {
  out.u32(m.sequence);
  out.i64(m.sentAt);
  out.i32(m.roundTripUs);
}
std::optional<Message> readPing(Reader& in) {
  Ping m;
  m.sequence = in.u32();
  m.sentAt = in.i64();
  m.roundTripUs = in.i32();
  // From 0, which a machine sends before it has a measure, up to ten seconds.
  in.require(m.roundTripUs >= 0 && m.roundTripUs <= kLongestRoundTripUs);
  if (!in.atEnd()) return std::nullopt;
  return m;
}

void write(Writer& out, const Pong& m) {
  out.u32(m.sequence);
  out.i64(m.pingSentAt);
  out.i64(m.hostTime);
}
// The values are taken as they come and only the length is checked; matching them to a ping is
// left to the receiver.
std::optional<Message> readPong(Reader& in) {
  Pong m;
  m.sequence = in.u32();
  m.pingSentAt = in.i64();
  m.hostTime = in.i64();
  if (!in.atEnd()) return std::nullopt;
  return m;
}

void write(Writer& out, const Confirmed& m) {
  out.u32(m.round);
  out.u32(m.from);
  out.u16(m.count);
  out.byte(m.entryCount);
  for (std::size_t i = 0; i < m.entryCount && i < m.entries.size(); ++i) {
    const ConfirmedEntry& entry = m.entries[i];
    out.u16(entry.offset);
    out.byte(entry.leaving.bits());
    out.byte(entry.keyed);
    for (int machine = 1; machine <= kMostMachines; ++machine) {
      if ((entry.keyed >> (machine - 1)) & 1) {
        out.byte(entry.keys[static_cast<std::size_t>(machine - 1)]);
      }
    }
  }
}
std::optional<Message> readConfirmed(Reader& in) {
  Confirmed m;
  m.round = in.u32();
  in.require(validRound(m.round));
  m.from = in.u32();
  m.count = in.u16();
  in.require(m.count >= 1 && m.count <= kMostConfirmedSteps);
  in.require(m.from <= static_cast<std::uint32_t>(kMostRoundSteps) - m.count);
  m.entryCount = in.byte();
  in.require(m.entryCount <= kMostConfirmedEntries);
  int previous = -1;
  for (std::size_t i = 0; in.good() && i < m.entryCount; ++i) {
    ConfirmedEntry& entry = m.entries[i];
    entry.offset = in.u16();
    // In step order, each step once, inside the steps the message covers.
    in.require(entry.offset > previous && entry.offset < m.count);
    previous = entry.offset;
    const auto leaving = readSomeMachines(in);
    const auto keyed = readSomeMachines(in);
    if (!in.good()) break;
    entry.leaving = *leaving;
    entry.keyed = keyed->bits();
    // A step listed had something.
    in.require(entry.leaving.count() + keyed->count() > 0);
    for (int machine = 1; in.good() && machine <= kMostMachines; ++machine) {
      if (!keyed->has(machine)) continue;
      const KeyCode key = in.byte();
      in.require(key >= 1 && key <= kLargestKeyCode);
      entry.keys[static_cast<std::size_t>(machine - 1)] = key;
    }
  }
  if (!in.atEnd()) return std::nullopt;
  return m;
}

void write(Writer& out, const Seat& m) {
  out.byte(m.machine);
  out.u32(m.round);
  out.byte(m.full ? 1 : 0);
}
std::optional<Message> readSeat(Reader& in) {
  Seat m;
  m.machine = in.byte();
  in.require(m.machine == 0 || validMachine(m.machine));
  m.round = in.u32();
  in.require(validRound(m.round));
  const std::uint8_t full = in.byte();
  in.require(full <= 1 && (full == 0 || m.machine == 0));
  m.full = full == 1;
  if (!in.atEnd()) return std::nullopt;
  return m;
}

void write(Writer&, const AllTold&) {}
std::optional<Message> readAllTold(Reader& in) {
  if (!in.atEnd()) return std::nullopt;
  return AllTold{};
}

void write(Writer& out, const Elsewhere& m) {
  out.u64(m.code);
  out.u16(m.port);
  writeText(out, m.linkBase);
}
std::optional<Message> readElsewhere(Reader& in) {
  Elsewhere m;
  m.code = in.u64();
  in.require(m.code != 0 && m.code < (std::uint64_t{1} << kJoinCodeBits));
  m.port = in.u16();
  in.require(m.port != 0);
  m.linkBase = readText<kLongestLinkBase>(in);
  const std::string_view link = m.linkBase.view();
  in.require(link.starts_with("http://") || link.starts_with("https://"));
  if (!in.atEnd()) return std::nullopt;
  return m;
}

}  // namespace

bool SeatToken::empty() const {
  for (const std::uint8_t b : bytes) {
    if (b != 0) return false;
  }
  return true;
}

std::optional<MachineSet> MachineSet::fromBits(std::uint8_t bits) {
  // Never empty and never beyond four machines. Machine 1 is the host's on a host, and a player's
  // like any other on a session server, which may be gone from it.
  if (bits == 0 || bits > 0x0F) return std::nullopt;
  MachineSet set;
  set.bits_ = bits;
  return set;
}

int MachineSet::count() const {
  // Counted by hand: the page's library has no std::popcount.
  int count = 0;
  // Each pass clears the lowest bit that is set: 1011 becomes 1010, then 1000, then 0, which
  // counts three machines.
  for (unsigned bits = bits_; bits != 0; bits &= bits - 1) ++count;
  return count;
}

// A kind not named here goes on the control channel, so a new message that may be lost has to be
// added to the test.
NetworkChannel channelOf(const Message& message) {
  if (std::holds_alternative<Inputs>(message) || std::holds_alternative<Ping>(message) ||
      std::holds_alternative<Pong>(message)) {
    return NetworkChannel::Inputs;
  }
  return NetworkChannel::Control;
}

EncodedMessage encodeMessage(const Message& message) {
  EncodedMessage out;
  Writer writer(out);
  // The type held picks both the kind byte and the overload of write(). A new kind without a
  // write() does not compile, but one without a case in decodeMessage is only turned away when it
  // arrives.
  std::visit(
      [&](const auto& m) {
        writer.byte(kindOf<std::decay_t<decltype(m)>>());
        write(writer, m);
      },
      message);
  return out;
}

std::optional<Message> decodeMessage(std::span<const std::uint8_t> bytes) {
  if (bytes.empty() || bytes.size() > kLargestDatagram) return std::nullopt;
  Reader in(bytes.subspan(1));
  std::optional<Message> message;
  switch (bytes[0]) {
    case kindOf<Hello>():
      message = readHello(in);
      break;
    case kindOf<Welcome>():
      message = readWelcome(in);
      break;
    case kindOf<Refusal>():
      message = readRefusal(in);
      break;
    case kindOf<Roster>():
      message = readRoster(in);
      break;
    case kindOf<TitleOver>():
      message = readTitleOver(in);
      break;
    case kindOf<WaitKey>():
      message = readWait<WaitKey>(in);
      break;
    case kindOf<WaitOver>():
      message = readWait<WaitOver>(in);
      break;
    case kindOf<Ready>():
      message = readReady(in);
      break;
    case kindOf<Start>():
      message = readStart(in);
      break;
    case kindOf<Inputs>():
      message = readInputs(in);
      break;
    case kindOf<Check>():
      message = readCheck(in);
      break;
    case kindOf<Drop>():
      message = readDrop(in);
      break;
    case kindOf<Desync>():
      message = readDesync(in);
      break;
    case kindOf<Ping>():
      message = readPing(in);
      break;
    case kindOf<Pong>():
      message = readPong(in);
      break;
    case kindOf<Confirmed>():
      message = readConfirmed(in);
      break;
    case kindOf<Seat>():
      message = readSeat(in);
      break;
    case kindOf<AllTold>():
      message = readAllTold(in);
      break;
    case kindOf<Elsewhere>():
      message = readElsewhere(in);
      break;
    default:
      return std::nullopt;
  }
  if (!in.good()) return std::nullopt;
  return message;
}

}  // namespace korva
