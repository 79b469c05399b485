// The messages' byte form: every kind comes back as it went, and the decoder turns away every
// message with a field out of its range, a byte too few or too many, or an unknown kind.
#include "net/wire.h"

#include "core/game_state.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace korva {
namespace {

// A full inputs message with two acknowledgements and one block of two keys, 36 bytes once
// encoded. FieldsOutOfTheirRangeAreRefused changes bytes at offsets worked out for just this
// shape, so adding an acknowledgement or a block here moves the bytes its cases aim at.
Inputs sampleInputs() {
  Inputs inputs;
  inputs.round = 3;
  // Close to the top of 32 bits, and the lateness below it is negative, so a field written too
  // narrow or read back without its sign would show in the round trip.
  inputs.sequence = 0xFFFF'FFF0u;
  inputs.latenessUs = -1234;
  inputs.ackCount = 2;
  inputs.acks[0] = {1, 40};
  inputs.acks[1] = {3, 38};
  inputs.blockCount = 1;
  InputBlock& block = inputs.blocks[0];
  block.machine = 3;
  // Ten steps from 30, so 30 to 39. Keys count their step from the start of the block: the offsets
  // 0 and 9 below are its first and last step, the two ends of what is allowed.
  block.from = 30;
  block.count = 10;
  block.keyCount = 2;
  block.keys[0] = {0, 1};
  block.keys[1] = {9, kEscapeCode};
  return inputs;
}

SeatToken sampleToken() {
  SeatToken token;
  for (std::size_t i = 0; i < token.bytes.size(); ++i) {
    token.bytes[i] = static_cast<std::uint8_t>(0xA0 + i);
  }
  return token;
}

// Steps 100 to 149 of round 3: machine 2's key at 100; at 107 machine 3 leaves and machines 1
// and 4 type keys.
Confirmed sampleConfirmed() {
  Confirmed confirmed;
  confirmed.round = 3;
  confirmed.from = 100;
  confirmed.count = 50;
  confirmed.entryCount = 2;
  confirmed.entries[0].offset = 0;
  confirmed.entries[0].keyed = 0b0010;
  confirmed.entries[0].keys[1] = 5;
  confirmed.entries[1].offset = 7;
  confirmed.entries[1].leaving.add(3);
  confirmed.entries[1].keyed = 0b1001;
  confirmed.entries[1].keys[0] = 1;
  confirmed.entries[1].keys[3] = kEscapeCode;
  return confirmed;
}

Start sampleStart() {
  return Start{2,
               -5'000'000'000,
               *MachineSet::fromBits(0b1111),
               {RoundPace{30, 3}, RoundPace{61, 7}, RoundPace{kMostRollbackWindow, kMostInputDelay},
                RoundPace{kLeastRollbackWindow, 0}}};
}

// The name labels failures, and FastChannelCarriesOnlyKeysAndClocks also picks messages by it, so
// renaming an entry can change what that test expects.
struct NamedMessage {
  std::string name;
  Message message;
};

std::vector<NamedMessage> everyKind() {
  Hello hello;
  hello.code = (std::uint64_t{1} << kJoinCodeBits) - 1;
  hello.gameVersion = BoundedText<kLongestGameVersion>::of("1.2.3");
  hello.token = sampleToken();
  Hello toWatch;
  toWatch.joining = Joining::Watch;
  Hello quick;
  quick.gameVersion = BoundedText<kLongestGameVersion>::of("1.2.3");
  quick.ask = SessionAsk::QuickPlay;
  return {
      {"hello", hello},
      {"hello to watch", toWatch},
      {"hello asking for any session", quick},
      {"welcome", Welcome{4, false, 0, sampleToken(), 0x3'FFFF'FFFF'FFFFu, false, {}}},
      {"welcome to follow", Welcome{0, true, 2500, sampleToken(), 3, false, {}}},
      {"welcome from a server",
       Welcome{1, false, 0, sampleToken(), 77, true,
               BoundedText<kLongestLinkBase>::of("https://korva.example.org")}},
      {"refusal", Refusal{RefusalReason::SessionFull, kProtocolVersion,
                          BoundedText<kLongestGameVersion>::of("1.2.3")}},
      {"refusal at a limit", Refusal{RefusalReason::ServerFull, kProtocolVersion,
                                     BoundedText<kLongestGameVersion>::of("1.2.3"), 250, true}},
      {"roster", Roster{*MachineSet::fromBits(0b1011), 51, {}}},
      {"roster of a server's session without machine 1",
       Roster{*MachineSet::fromBits(0b0110), 0, {TitleRule::Kind::StarterKey, 2, 0}}},
      {"roster counting down",
       Roster{*MachineSet::fromBits(0b0011), 3, {TitleRule::Kind::Countdown, 0, -7'000'000'000}}},
      {"title over", TitleOver{0xDEAD'BEEF'0102'0304u, *MachineSet::fromBits(0b0011), 20}},
      {"wait key", WaitKey{5}},
      {"wait over", WaitOver{0}},
      {"ready", Ready{2}},
      {"start", sampleStart()},
      {"inputs", sampleInputs()},
      {"check", Check{9, 320, true, 0x0123'4567'89AB'CDEFu}},
      {"drop", Drop{2, 4, 117}},
      {"desync", Desync{4, 64, false, 3}},
      {"ping", Ping{8, 123456789, 2500}},
      {"pong", Pong{8, 123456789, -42}},
      {"confirmed", sampleConfirmed()},
      {"confirmed with a server's machine 1 leaving",
       [] {
         Confirmed confirmed = sampleConfirmed();
         confirmed.entries[0].leaving.add(1);
         return confirmed;
       }()},
      {"seat", Seat{3, 7, false}},
      {"no seat", Seat{0, 7, true}},
      {"all told", AllTold{}},
      {"elsewhere", Elsewhere{0x3'FFFF'FFFF'FFFFu, 25801,
                              BoundedText<kLongestLinkBase>::of("https://eu.korva.example.org")}},
  };
}

TEST(Wire, EveryKindComesBackAsItWentAndNoShorterOrLongerFormReads) {
  for (const auto& [name, message] : everyKind()) {
    SCOPED_TRACE(name);
    const EncodedMessage encoded = encodeMessage(message);
    const std::optional<Message> decoded = decodeMessage(encoded.view());
    ASSERT_TRUE(decoded.has_value());
    // Encoding what was read gives the same bytes: no field was lost or changed on the way.
    const EncodedMessage again = encodeMessage(*decoded);
    EXPECT_EQ(std::vector(again.view().begin(), again.view().end()),
              std::vector(encoded.view().begin(), encoded.view().end()));
    EXPECT_EQ(decoded->index(), message.index());
    // Each shorter length is tried, from no bytes at all to one byte missing, so a decoder that
    // reads a field before checking that it is there gets caught at that field's edge.
    for (std::size_t size = 0; size < encoded.size; ++size) {
      EXPECT_FALSE(decodeMessage(encoded.view().first(size))) << "cut to " << size << " bytes";
    }
    // The extra byte is a plain zero after a complete message. It is refused because a message has
    // to end exactly where its last field does.
    std::vector<std::uint8_t> longer(encoded.view().begin(), encoded.view().end());
    longer.push_back(0);
    EXPECT_FALSE(decodeMessage(longer)) << "one byte more";
  }
}

// No machine (a watcher's or a server's own place, kNoMachine) and numbers past the fourth are
// in no set, whatever its bits; machines 1..4 are in it by their own bits.
TEST(Wire, AMachineSetHoldsOnlyMachinesOneToFourByTheirBits) {
  struct Case {
    std::uint8_t bits;
    int machine;
    bool in;
  };
  const Case cases[] = {
      {0b1111, kNoMachine, false}, {0b1111, -1, false}, {0b1111, 5, false}, {0b1111, 9, false},
      {0b0001, 1, true},           {0b0001, 2, false},  {0b1010, 2, true},  {0b1010, 3, false},
      {0b1000, 4, true},           {0b0111, 4, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MachineSet::fromBits(c.bits)->has(c.machine), c.in)
        << "bits " << int{c.bits} << ", machine " << c.machine;
  }
  MachineSet set;
  set.add(3);
  EXPECT_TRUE(set.has(3));
  EXPECT_FALSE(set.has(kNoMachine));
  set.remove(3);
  EXPECT_FALSE(set.has(3));
}

TEST(Wire, FastChannelCarriesOnlyKeysAndClocks) {
  for (const auto& [name, message] : everyKind()) {
    const bool fast = name == "inputs" || name == "ping" || name == "pong";
    SCOPED_TRACE(name);
    EXPECT_EQ(channelOf(message), fast ? NetworkChannel::Inputs : NetworkChannel::Control) << name;
  }
}

// A valid message with one byte changed, which makes a field leave its range.
struct Corruption {
  std::string what;
  Message message;
  std::size_t at;  // the byte changed, counting the kind byte
  // Replaces the byte at that place, so the length stays the same and only the field's value can
  // be the reason for a refusal.
  std::uint8_t value;
};

TEST(Wire, FieldsOutOfTheirRangeAreRefused) {
  Hello hello;
  hello.gameVersion = BoundedText<kLongestGameVersion>::of("1.0");
  Hello watching = hello;
  watching.joining = Joining::Watch;
  Hello newSession = hello;
  newSession.ask = SessionAsk::NewSession;
  // Bytes of a hello: kind, magic 4, version 2, code 8, the game version's length and its 3
  // letters, what it comes for, its token 16, what it asks for.
  constexpr std::size_t kJoining = 1 + 4 + 2 + 8 + 1 + 3;
  constexpr std::size_t kAsk = kJoining + 1 + 16;
  // Bytes of a confirmed: kind, round 4, from 4, count 2, entry count, then each entry: offset 2,
  // leaving, keyed, a key for each machine keyed.
  constexpr std::size_t kEntries = 1 + 4 + 4 + 2 + 1;
  constexpr std::size_t kSecondEntry = kEntries + 5;
  // Bytes of a welcome: kind, machine, full, watch delay 4, token 16, code 8, server, the link
  // base's length and its letters.
  constexpr std::size_t kWelcomeCode = 1 + 1 + 1 + 4 + 16;
  constexpr std::size_t kWelcomeServer = kWelcomeCode + 8;
  const Welcome seated{
      2, false, 0, sampleToken(), 5, false, BoundedText<kLongestLinkBase>::of("http://a")};
  // Bytes of an elsewhere: kind, code 8, port 2, the link base's length and its letters.
  const Elsewhere elsewhere{1, 1, BoundedText<kLongestLinkBase>::of("http://b:2")};
  // Bytes of a roster: kind, machines, watching 2, the title rule's kind, starter, moment 8.
  constexpr std::size_t kRule = 1 + 1 + 2;
  const Roster starter{*MachineSet::fromBits(0b0011), 0, {TitleRule::Kind::StarterKey, 1, 0}};
  const Roster countdown{*MachineSet::fromBits(0b0011), 0, {TitleRule::Kind::Countdown, 0, 5}};
  // Bytes of an inputs message: kind, round 4, sequence 4, lateness 4, ack count 1, then two acks
  // of 5 bytes, block count 1, then the block: machine, from 4, count, key count, keys of 2.
  constexpr std::size_t kAcks = 1 + 4 + 4 + 4 + 1;
  constexpr std::size_t kBlock = kAcks + 2 * 5 + 1;
  const std::vector<Corruption> cases = {
      {"an unknown kind", seated, 0, 0},
      {"a kind past the last", seated, 0, std::variant_size_v<Message> + 1},
      {"a hello without its magic", hello, 1, 'X'},
      {"a code of more bits than codes have", hello, 1 + 4 + 2 + 7, 0xFF},
      {"a game version longer than any", hello, 1 + 4 + 2 + 8, kLongestGameVersion + 1},
      {"a game version with a control character", hello, 1 + 4 + 2 + 8 + 1, '\n'},
      {"a greeting neither to play nor to watch", hello, kJoining, 3},
      {"a watcher's greeting with a token", watching, kJoining + 1, 1},
      {"an ask past the last", hello, kAsk, kLastSessionAsk + 1},
      {"a new session asked with a code", newSession, 1 + 4 + 2, 1},
      {"the host welcomed as a joiner", seated, 1, 1},
      {"a fifth machine welcomed", seated, 1, 5},
      {"a machine with a place welcomed as without one", seated, 2, 1},
      {"a welcome neither full nor not", Welcome{}, 2, 2},
      {"a watch delay past an hour", Welcome{}, 6, 1},
      {"a welcome's code of more bits than codes have", seated, kWelcomeCode + 7, 0xFF},
      {"a welcome neither a server's nor not", seated, kWelcomeServer, 2},
      {"a link base longer than any", seated, kWelcomeServer + 1, kLongestLinkBase + 1},
      {"a link base with a control character", seated, kWelcomeServer + 2, '\t'},
      {"elsewhere with no code", elsewhere, 1, 0},
      {"elsewhere with a code of more bits than codes have", elsewhere, 1 + 7, 0xFF},
      {"elsewhere with no port", elsewhere, 1 + 8, 0},
      {"elsewhere with no link", elsewhere, 1 + 8 + 2, 0},
      {"elsewhere to a link that is no web address", elsewhere, 1 + 8 + 2 + 1, 'f'},
      {"a refusal without a reason", Refusal{}, 1, 0},
      {"a refusal of an unknown reason", Refusal{}, 1, kLastRefusalReason + 1},
      {"a refusal's game version longer than any", Refusal{}, 1 + 1 + 2, kLongestGameVersion + 1},
      {"a refusal neither a server's nor not", Refusal{}, 1 + 1 + 2 + 1 + 4, 2},
      {"a refusal's game version with a control character",
       Refusal{RefusalReason::WrongCode, kProtocolVersion,
               BoundedText<kLongestGameVersion>::of("1.0")},
       1 + 1 + 2 + 1, 0x7F},
      {"no machines", Roster{*MachineSet::fromBits(0b11), 0, {}}, 1, 0},
      {"a fifth machine in the roster", Roster{*MachineSet::fromBits(0b11), 0, {}}, 1, 0b10001},
      {"a title rule past the last", starter, kRule, kLastTitleRule + 1},
      {"a starter past machine 4", starter, kRule + 1, kMostMachines + 1},
      {"a starter for a countdown", countdown, kRule + 1, 1},
      {"a moment for a starter's key", starter, kRule + 2, 1},
      {"a moment for any key", Roster{*MachineSet::fromBits(0b11), 0, {}}, kRule + 2, 1},
      {"round 0", Ready{1}, 1, 0},
      {"a round past the session's most", Ready{1}, 4, 0xFF},
      {"a wait past the session's most", WaitKey{1}, 4, 0xFF},
      {"lateness past an hour", sampleInputs(), 1 + 4 + 4 + 3, 0x7F},
      {"five acknowledgements", sampleInputs(), kAcks - 1, 5},
      {"an acknowledgement for machine 0", sampleInputs(), kAcks, 0},
      {"an acknowledgement for machine 5", sampleInputs(), kAcks, 5},
      {"a machine acknowledged twice", sampleInputs(), kAcks + 5, 1},
      {"an acknowledgement past a round's steps", sampleInputs(), kAcks + 4, 0xFF},
      {"five blocks", sampleInputs(), kBlock - 1, 5},
      {"a block of machine 9", sampleInputs(), kBlock, 9},
      {"a block past a round's steps", sampleInputs(), kBlock + 4, 0xFF},
      {"an empty block", sampleInputs(), kBlock + 5, 0},
      {"a block longer than any", sampleInputs(), kBlock + 5, kMostStepsInBlock + 1},
      {"more keys than steps", sampleInputs(), kBlock + 5, 1},
      {"a key outside its block", sampleInputs(), kBlock + 9, 10},
      {"keys out of step order", sampleInputs(), kBlock + 9, 0},
      {"a key of no key", sampleInputs(), kBlock + 7 + 1, kNoKey},
      {"a key code past the game's keys", sampleInputs(), kBlock + 7 + 1, kLargestKeyCode + 1},
      {"a check neither final nor not", Check{1, 2, false, 3}, 9, 2},
      {"a check past a round's steps", Check{1, 2, false, 3}, 8, 0xFF},
      {"machine 0 dropped", Drop{2, 1, 0}, 1, 0},
      {"a fifth machine dropped", Drop{2, 1, 0}, 1, 5},
      {"a desync of machine 0", Desync{1, 2, false, 2}, 10, 0},
      {"a negative round trip", Ping{1, 2, 3}, 16, 0x80},
      {"no confirmed steps", sampleConfirmed(), 9, 0},
      {"more confirmed steps than a message holds", sampleConfirmed(), 10, 0xFF},
      {"confirmed steps past a round's", sampleConfirmed(), 8, 0x7F},
      {"more entries than a message holds", sampleConfirmed(), kEntries - 1,
       kMostConfirmedEntries + 1},
      {"an entry outside its steps", sampleConfirmed(), kSecondEntry, 50},
      {"entries out of step order", sampleConfirmed(), kSecondEntry, 0},
      {"an entry with nothing in it", sampleConfirmed(), kEntries + 3, 0},
      {"machines past the fourth leaving with the first", sampleConfirmed(), kEntries + 2, 0x21},
      {"a fifth machine leaving", sampleConfirmed(), kEntries + 2, 0b10000},
      {"a confirmed key of no key", sampleConfirmed(), kEntries + 4, kNoKey},
      {"a confirmed key past the game's keys", sampleConfirmed(), kEntries + 4,
       kLargestKeyCode + 1},
      // A session server's machine 1 is a player's, so a seat for it reads; a host of one
      // session giving it is turned away by the machine seated (JoinerSide::takeSeat).
      {"a seat for a fifth machine", Seat{2, 4, false}, 1, 5},
      {"a seat both given and full", Seat{2, 4, false}, 6, 1},
      {"a seat in round 0", Seat{2, 4, false}, 2, 0},
      // Bytes of a start: kind, round 4, moment 8, machines, then window and delay a machine.
      {"a window narrower than any", sampleStart(), 14, kLeastRollbackWindow - 1},
      {"a window wider than any", sampleStart(), 16, kMostRollbackWindow + 1},
      {"a delay longer than any", sampleStart(), 19, kMostInputDelay + 1},
  };
  for (const auto& [what, message, at, value] : cases) {
    SCOPED_TRACE(what);
    EncodedMessage encoded = encodeMessage(message);
    ASSERT_TRUE(decodeMessage(encoded.view())) << "the message before its change";
    ASSERT_LT(at, encoded.size);
    ASSERT_NE(encoded.bytes[at], value) << "the change changes nothing";
    encoded.bytes[at] = value;
    EXPECT_FALSE(decodeMessage(encoded.view()));
  }
}

// Bytes of another protocol's message, whatever comes after the fields every version keeps.
struct OtherProtocol {
  std::string what;
  // The whole message from its kind byte on: 1 for a hello, 3 for a refusal.
  std::vector<std::uint8_t> bytes;
  std::uint16_t version;
  std::string gameVersion;  // as read: empty when it cannot be
};

TEST(Wire, AnotherProtocolsHelloAndRefusalAreReadAsFarAsTheirGameVersion) {
  const std::vector<OtherProtocol> hellos = {
      {"only its version", {1, 'K', 'R', 'V', 'A', 9, 0, 0xAB, 0xCD}, 9, ""},
      {"its code and game version, then more",
       {1, 'K', 'R', 'V', 'A', 9, 0, 1, 2, 3, 4, 5, 6, 7, 8, 3, '2', '.', '0', 0xFF, 0xFF},
       9,
       "2.0"},
      {"a game version longer than any",
       {1, 'K', 'R', 'V', 'A', 9, 0, 1, 2, 3, 4, 5, 6, 7, 8, kLongestGameVersion + 1, '2'},
       9,
       ""},
      {"the first protocol", {1, 'K', 'R', 'V', 'A', 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, '1'}, 1, "1"},
      {"a protocol that ended at the game's version",
       {1, 'K', 'R', 'V', 'A', 2, 0, 9, 0, 0, 0, 0, 0, 0, 0, 5, '0', '.', '9', '.', '1'},
       2,
       "0.9.1"},
      {"an older protocol, as it ended",
       {1, 'K', 'R', 'V', 'A', 3, 0, 9, 0, 0, 0, 0, 0, 0, 0, 5, '0', '.', '9', '.', '2'},
       3,
       "0.9.2"},
      {"the protocol before this one, which asked for no session",
       {1,   'K', 'R', 'V', 'A', 4, 0, 9, 0, 0, 0, 0, 0,  0,  0,  5,  '0', '.', '9',
        '.', '3', 0,   1,   2,   3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14,  15,  16},
       4,
       "0.9.3"},
  };
  for (const auto& [what, bytes, version, gameVersion] : hellos) {
    SCOPED_TRACE("hello: " + what);
    const std::optional<Message> decoded = decodeMessage(bytes);
    ASSERT_TRUE(decoded);
    ASSERT_TRUE(std::holds_alternative<Hello>(*decoded));
    EXPECT_EQ(std::get<Hello>(*decoded).version, version);
    EXPECT_EQ(std::get<Hello>(*decoded).gameVersion.view(), gameVersion);
  }
  // A refusal of another protocol turned the machine away for its protocol, whatever reason it
  // gives.
  const std::vector<OtherProtocol> refusals = {
      {"the first protocol, which named no game version", {3, 1, 1, 0}, 1, ""},
      {"the protocol before this one, which named no limit", {3, 3, 4, 0, 1, '2'}, 4, "2"},
      {"an older protocol, which named no limit either", {3, 3, 3, 0, 1, '2'}, 3, "2"},
      {"a reason this one does not know", {3, 40, 9, 0, 3, '3', '.', '1'}, 9, "3.1"},
      {"more after its game version", {3, 1, 9, 0, 1, '3', 1, 2, 3}, 9, "3"},
  };
  for (const auto& [what, bytes, version, gameVersion] : refusals) {
    SCOPED_TRACE("refusal: " + what);
    const std::optional<Message> decoded = decodeMessage(bytes);
    ASSERT_TRUE(decoded);
    ASSERT_TRUE(std::holds_alternative<Refusal>(*decoded));
    EXPECT_EQ(std::get<Refusal>(*decoded).reason, RefusalReason::WrongProtocol);
    EXPECT_EQ(std::get<Refusal>(*decoded).hostVersion, version);
    EXPECT_EQ(std::get<Refusal>(*decoded).hostGameVersion.view(), gameVersion);
  }
  EXPECT_FALSE(decodeMessage(std::vector<std::uint8_t>{3, 1, 9})) << "a version cut short";
}

TEST(Wire, MessagesLargerThanTheBoundAreRefusedUnread) {
  std::vector<std::uint8_t> bytes(kLargestDatagram + 1, 0);
  const EncodedMessage welcome = encodeMessage(Welcome{2, false, 0, sampleToken(), 0, false, {}});
  std::copy(welcome.view().begin(), welcome.view().end(), bytes.begin());
  EXPECT_FALSE(decodeMessage(bytes));
  EXPECT_FALSE(decodeMessage({}));
}

// Fills every count to its limit: 14 bytes up to the acknowledgements, 5 for each of them, 1 for
// the block count, then 7 for each block and 2 for each key. Raising kMostMachines or
// kMostStepsInBlock makes this grow, and this test tells whether it still fits a datagram.
TEST(Wire, TheLargestInputsFitsTheBound) {
  Inputs inputs;
  inputs.round = kMostSessionRounds;
  inputs.ackCount = kMostMachines;
  inputs.blockCount = kMostMachines;
  for (int m = 0; m < kMostMachines; ++m) {
    const auto at = static_cast<std::size_t>(m);
    inputs.acks[at] = {static_cast<std::uint8_t>(m + 1), kMostRoundSteps};
    InputBlock& block = inputs.blocks[at];
    block.machine = static_cast<std::uint8_t>(m + 1);
    // The block ends exactly on the round's last allowed step, the latest start that a full block
    // can have.
    block.from = kMostRoundSteps - kMostStepsInBlock;
    block.count = kMostStepsInBlock;
    block.keyCount = kMostStepsInBlock;
    for (int k = 0; k < kMostStepsInBlock; ++k) {
      // One key on every step, in rising order as the decoder demands.
      block.keys[static_cast<std::size_t>(k)] = {static_cast<std::uint8_t>(k), kEscapeCode};
    }
  }
  const EncodedMessage encoded = encodeMessage(inputs);
  EXPECT_LT(encoded.size, kLargestDatagram);
  EXPECT_TRUE(decodeMessage(encoded.view()));
}

TEST(Wire, TheLargestConfirmedFitsTheBound) {
  Confirmed confirmed;
  confirmed.round = kMostSessionRounds;
  confirmed.count = kMostConfirmedSteps;
  confirmed.from = static_cast<std::uint32_t>(kMostRoundSteps) - confirmed.count;
  confirmed.entryCount = kMostConfirmedEntries;
  for (std::size_t i = 0; i < kMostConfirmedEntries; ++i) {
    ConfirmedEntry& entry = confirmed.entries[i];
    entry.offset = static_cast<std::uint16_t>(i);
    entry.leaving = *MachineSet::fromBits(0b1111);
    entry.leaving.remove(1);
    entry.keyed = 0b1111;
    entry.keys.fill(kEscapeCode);
  }
  const EncodedMessage encoded = encodeMessage(confirmed);
  EXPECT_LT(encoded.size, kLargestDatagram);
  EXPECT_TRUE(decodeMessage(encoded.view()));
}

TEST(Wire, TheFuzzersCommittedMessagesAllRead) {
  // The fuzzer starts from these; a change of the byte form that left them behind would have
  // it search from bytes that are no message at all.
  const std::filesystem::path corpus =
      std::filesystem::path{KORVA_ASSETS_DIR} / ".." / "tests" / "fuzz" / "network_message_corpus";
  int read = 0;
  for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
    // Binary, so that no platform translates line endings inside a message; each file holds
    // exactly one.
    std::ifstream in(entry.path(), std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    EXPECT_TRUE(decodeMessage(bytes)) << entry.path();
    ++read;
  }
  // With no files the loop would pass without checking anything, so there must be at least as many
  // as there are kinds of message.
  EXPECT_GE(read, static_cast<int>(std::variant_size_v<Message>));
}

// A watcher asks as machine 0, and no number outside 1..4 is in any set, a full one included.
TEST(MachineSetTest, HoldsOnlyMachinesOneToFour) {
  const MachineSet all = *MachineSet::fromBits(0b1111);
  for (const int machine : {1, 2, 3, 4}) EXPECT_TRUE(all.has(machine)) << machine;
  for (const int outside : {-1, 0, 5, 9}) EXPECT_FALSE(all.has(outside)) << outside;
}

}  // namespace
}  // namespace korva
