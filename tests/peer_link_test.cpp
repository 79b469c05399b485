// The keys between two machines over one link: what goes out again until the other end has
// it, what is taken in, and which Inputs are old news.
#include "net/peer_link.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>

#include "net/key_code.h"
#include "support/rollback_machine.h"

namespace korva {
namespace {

using namespace std::chrono_literals;

// Drives one PeerLink from the host's side against a real rollback round, with no network between.
// HostLinkTo2 sets up link and round. Its next() builds the Inputs that would go out, while tests
// hand-build the Inputs coming in and give them to takeAcks, takeKeys or takeSequence. Time moves
// only where a test adds to the rig's fixed now, so the intervals are checked to the millisecond.
// Sending has side effects: a call to next() marks keys and steps as sent and restarts the timing,
// so its place among the checks matters.
MachineSet machinesOf(std::initializer_list<int> machines) {
  MachineSet set;
  for (const int machine : machines) set.add(machine);
  return set;
}

// The host's link to machine 2 in a round of the two.
struct HostLinkTo2 {
  HostLinkTo2() : machine(5) {
    link.machine = 2;
    link.startRound();
  }

  // Acknowledges machine 2's keys and offers machine 1's. The sequence is raised before use, so
  // the first Inputs carries 1. Calls share the same now unless a test changes it.
  Inputs next() {
    return link.nextInputs(machine.rollback, 1, ++sequence, machinesOf({2}), machinesOf({1}), 3ms,
                           now);
  }

  RollbackMachine machine;
  PeerLink link{Connection{0, 7}, Instant{}};
  std::uint32_t sequence = 0;
  Instant now{};
};

TEST(PeerLink, KeysGoOutAgainUntilTheOtherEndHasThem) {
  HostLinkTo2 rig;
  const KeyCode turn = roundKeyCode(SteeringKeyTable[0].text);
  // Five steps, with the one key at step 2, so the block below has to hold count 5 and a single
  // key at offset 2.
  for (long step = 0; step < 5; ++step) rig.machine.rollback.advance(step == 2 ? turn : kNoKey);
  EXPECT_TRUE(rig.link.hasUnsentKeys(rig.machine.rollback, machinesOf({1})));

  // The second pass expects the same block as the first, because no acknowledgement has come in
  // between.
  for (int sending = 1; sending <= 2; ++sending) {
    SCOPED_TRACE(testing::Message() << "sending " << sending);
    const Inputs inputs = rig.next();
    EXPECT_EQ(inputs.sequence, static_cast<std::uint32_t>(sending));
    // The 3ms passed by next(), in microseconds.
    EXPECT_EQ(inputs.latenessUs, 3000);
    ASSERT_EQ(inputs.ackCount, 1);
    EXPECT_EQ(inputs.acks[0].machine, 2);
    ASSERT_EQ(inputs.blockCount, 1);
    const InputBlock& block = inputs.blocks[0];
    EXPECT_EQ(block.machine, 1);
    EXPECT_EQ(block.from, 0u);
    EXPECT_EQ(block.count, 5);
    ASSERT_EQ(block.keyCount, 1);
    EXPECT_EQ(block.keys[0].offset, 2);
    EXPECT_EQ(block.keys[0].key, turn);
    // Sent once, the key is no longer news, but it goes again until acknowledged.
    EXPECT_FALSE(rig.link.hasUnsentKeys(rig.machine.rollback, machinesOf({1})));
    EXPECT_TRUE(rig.link.owesKeys(rig.machine.rollback, machinesOf({1})));
  }

  Inputs ack;
  ack.ackCount = 1;
  // Machine 1's keys are acknowledged for 3 steps, 0 to 2. The next block therefore starts at 3
  // with the 2 steps left, and the key at step 2 is no longer in it.
  ack.acks[0] = {1, 3};
  rig.link.takeAcks(ack, machinesOf({1, 2}));
  const Inputs afterAck = rig.next();
  ASSERT_EQ(afterAck.blockCount, 1);
  EXPECT_EQ(afterAck.blocks[0].from, 3u) << "only the steps not acknowledged";
  EXPECT_EQ(afterAck.blocks[0].count, 2);
  EXPECT_EQ(afterAck.blocks[0].keyCount, 0);

  ack.acks[0] = {1, 5};
  // The acknowledgement covers all 5 steps, but machine 1 is not in the set passed, so the link
  // must go on sending.
  rig.link.takeAcks(ack, machinesOf({2}));
  EXPECT_EQ(rig.next().blockCount, 1) << "an acknowledgement of a machine not counted is ignored";
  rig.link.takeAcks(ack, machinesOf({1, 2}));
  EXPECT_EQ(rig.next().blockCount, 0);
  EXPECT_FALSE(rig.link.owesKeys(rig.machine.rollback, machinesOf({1})));
}

TEST(PeerLink, InputsAreDueAtTheIntervalAndAtOnceInANewRound) {
  HostLinkTo2 rig;
  EXPECT_TRUE(rig.link.inputsDue(rig.now));
  rig.next();
  EXPECT_FALSE(rig.link.inputsDue(rig.now + PeerLink::kInputsInterval - 1ms));
  EXPECT_TRUE(rig.link.inputsDue(rig.now + PeerLink::kInputsInterval));
  rig.link.startRound();
  // The time is the same as at the last sending, so only startRound can have made Inputs due.
  EXPECT_TRUE(rig.link.inputsDue(rig.now));
}

TEST(PeerLink, NewStepsGoOutWithinAStepAndAKeyAtOnce) {
  HostLinkTo2 rig;
  const MachineSet host = machinesOf({1});
  RollbackRound& round = rig.machine.rollback;
  EXPECT_TRUE(rig.link.newsDue(round, host, rig.now)) << "nothing went out yet this round";
  rig.next();
  // No step was played since the last Inputs, so the shorter interval alone makes nothing due.
  EXPECT_FALSE(rig.link.newsDue(round, host, rig.now + PeerLink::kStepsInterval));
  // A step without a key is news too: the other end may not play far past what it has.
  round.advance(kNoKey);
  EXPECT_TRUE(rig.link.hasUnsentSteps(round, host));
  EXPECT_FALSE(rig.link.newsDue(round, host, rig.now + PeerLink::kStepsInterval - 1ms));
  EXPECT_TRUE(rig.link.newsDue(round, host, rig.now + PeerLink::kStepsInterval));
  // A key goes at once, however soon after the last Inputs.
  round.advance(roundKeyCode(SteeringKeyTable[1].text));
  EXPECT_TRUE(rig.link.newsDue(round, host, rig.now));
  rig.next();
  EXPECT_FALSE(rig.link.hasUnsentSteps(round, host));
  // Sending used up both the step and the key; from here only the longer interval brings the next
  // Inputs.
  EXPECT_FALSE(rig.link.newsDue(round, host, rig.now + PeerLink::kStepsInterval));
  EXPECT_TRUE(rig.link.newsDue(round, host, rig.now + PeerLink::kInputsInterval))
      << "the acknowledgements' beat";
}

TEST(PeerLink, KeysComeInOnlyFromTheMachinesAllowedAndNearTheRound) {
  const KeyCode turn = roundKeyCode(SteeringKeyTable[5].text);
  struct Case {
    const char* what;
    int machine;
    std::uint32_t from;
    // What takeKeys returns: nullopt when the keys are taken, otherwise the reason for refusing
    // them.
    std::optional<std::string> fault;
    // A count of steps, not the last step's number: a block from 0 with count 4 gives 4, and a
    // refused block leaves 0.
    long knownThrough;
  };
  const Case cases[] = {
      {"machine 2's own keys", 2, 0, std::nullopt, 4},
      {"keys of the host itself", 1, 0, "keys of another machine", 0},
      {"keys far past the round", 2, 100000, "keys for steps far beyond the round's", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh rig for each case, so keys taken in one cannot raise knownThrough in the next.
    HostLinkTo2 rig;
    Inputs inputs;
    inputs.blockCount = 1;
    InputBlock& block = inputs.blocks[0];
    block.machine = static_cast<std::uint8_t>(c.machine);
    block.from = c.from;
    block.count = 4;
    block.keyCount = 1;
    // Offset 1 in a block from step 0 is step 1, where the key is looked up below.
    block.keys[0] = {1, turn};
    EXPECT_EQ(rig.link.takeKeys(inputs, machinesOf({2}), rig.machine.rollback), c.fault);
    EXPECT_EQ(rig.machine.rollback.knownThrough(2), c.knownThrough);
    if (c.knownThrough > 0) {
      EXPECT_EQ(rig.machine.rollback.knownKey(2, 1), turn);
    }
  }
}

TEST(PeerLink, AnInputsNoNewerThanTheLatestIsOldNews) {
  HostLinkTo2 rig;
  const auto newer = [&rig](std::uint32_t sequence) {
    Inputs inputs;
    inputs.sequence = sequence;
    return rig.link.takeSequence(inputs);
  };
  EXPECT_TRUE(newer(0xFFFF'FFF0u)) << "the first is always news";
  // An equal sequence is a repeat and is refused too.
  EXPECT_FALSE(newer(0xFFFF'FFF0u));
  EXPECT_FALSE(newer(0xFFFF'FF00u));
  // 3 lies 19 past 0xFFFFFFF0 when counted through zero, although it is the smaller number.
  EXPECT_TRUE(newer(3)) << "the sequence wraps round";
  // Newer than the first one but 11 behind 3, so this shows that the latest moved on with the
  // wrap.
  EXPECT_FALSE(newer(0xFFFF'FFF8u));
}

}  // namespace
}  // namespace korva
