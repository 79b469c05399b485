// A session followed from its confirmed log alone, as a watcher, a machine waiting for a place
// and a session server play it: the same rounds as the machines that played them, however the
// log arrives, with the machines that leave, Escape, and each step no earlier than its moment.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "net/follower_steps.h"
#include "net/key_code.h"
#include "net/wire_time.h"
#include "platform/headless/headless_machine.h"
#include "platform/headless/virtual_clock.h"
#include "platform/key_texts.h"
#include "replay/recording_file.h"
#include "session/state_checksum.h"
#include "support/headless_game.h"
#include "support/network_rig.h"
#include "support/replay_check.h"
#include "support/scratch_folder.h"

namespace korva {
namespace {

using namespace std::chrono_literals;

MachineSet machinesUpTo(int count) {
  MachineSet set;
  for (int m = 1; m <= count; ++m) set.add(m);
  return set;
}

// A clock whose every sleep first lets the test grow the log, as a network machine's sleeps let
// its messages in.
class GrowingClock final : public Clock {
 public:
  explicit GrowingClock(std::function<void()> grow) : grow_(std::move(grow)) {}
  Instant now() override { return clock_.now(); }
  void sleepUntil(Instant deadline) override {
    grow_();
    clock_.sleepUntil(deadline);
  }

 private:
  std::function<void()> grow_;
  VirtualClock clock_;
};

// A followed session's outcome.
struct Followed {
  SessionEnding ending;
  std::vector<std::string> lines;
  std::vector<Check> checks;
  std::vector<Instant> checkedAt;
};

Followed follow(const ConfirmedLog& log, Clock& clock, Recorder* recorder = nullptr,
                std::function<std::optional<Instant>(const Start&, long)> showAt = {}) {
  PlayState state;
  HeadlessMachine machine;
  machine.timeWith(clock);
  Followed followed;
  FollowedSession how;
  how.glyphFolders = {committedAssetsFolder()};
  how.recorder = recorder;
  how.roundLine = [&](const std::string& line) { followed.lines.push_back(line); };
  how.checks = [&](const Check& check) {
    followed.checks.push_back(check);
    followed.checkedAt.push_back(clock.now());
  };
  how.showAt = std::move(showAt);
  followed.ending = followSession(machine, state, log, how);
  return followed;
}

// The log of a session from a recording of it: the seed, each round started for `machines`,
// each keyed step's keys given to machines 1, 2, ... in their order (without a machine that
// leaves, who typed a key changes nothing of the state), each round's steps all confirmed, and
// every wait over.
ConfirmedLog logOf(const Recording& recording, MachineSet machines, std::uint32_t lastRound) {
  ConfirmedLog log;
  log.endTitle(TitleOver{*recording.seed, machines, lastRound});
  std::uint32_t number = 0;
  for (const RecordedRound& round : recording.rounds) {
    ++number;
    log.startRound(Start{number, 0, machines});
    for (const RecordedStep& step : round.keyed) {
      StepInputs inputs;
      std::size_t m = 0;
      for (const std::string& key : step.keys) inputs.keys[m++] = roundKeyCode(key);
      log.confirmThrough(number, step.step);
      log.confirm(number, step.step, inputs);
    }
    log.confirmThrough(number, round.steps);
    log.endWait(number);
  }
  return log;
}

// A session played by four machines over bad links, as the host recorded it: the computer
// steers rider 1 and each joiner zig-zags a rider of its own, so rounds last and keys come from
// every joiner.
struct Played {
  std::vector<std::string> lines;
  Recording recording;
};

const Played& playedSession() {
  static const Played played = [] {
    ScratchFolder scratch("followed");
    NetworkRig rig(41, LinkConditions{0.10, 0.05, 0ms, 150ms}, 3);
    RigMachine& host = rig.addHost();
    host.recordFile = scratch / "host.korva";
    const std::vector<std::pair<std::string, std::string>> zigZags = {
        {"i", "l"}, {std::string{keys::kUp}, std::string{keys::kRight}}, {"8", "6"}};
    for (const auto& [up, right] : zigZags) {
      RigMachine& joiner = rig.addJoiner();
      for (long k = 0; k < 60; ++k) joiner.presses.emplace_back(60 + 90 * k, k % 2 ? right : up);
    }
    EXPECT_TRUE(rig.run(10min));
    auto read = readRecordingFile(host.recordFile);
    EXPECT_TRUE(std::holds_alternative<Recording>(read));
    return Played{host.lines, std::get<Recording>(read)};
  }();
  return played;
}

// The recording's rounds without how long their reports lasted, which is the follower's own.
std::vector<RecordedRound> roundsOf(Recording recording) {
  for (RecordedRound& round : recording.rounds) round.report.reset();
  return recording.rounds;
}

TEST(FollowedSession, AFollowerOfTheWholeLogPlaysTheRoundsThePlayersPlayed) {
  const Played& played = playedSession();
  ASSERT_EQ(played.lines.size(), 3u);
  const ConfirmedLog log = logOf(played.recording, machinesUpTo(4), 3);
  ScratchFolder scratch("follower");
  Recorder recorder(scratch / "followed.korva", "1.0.0");
  VirtualClock clock;
  const Followed followed = follow(log, clock, &recorder);

  EXPECT_EQ(followed.ending.status, 0);
  EXPECT_EQ(followed.ending.message, "the session's 3 rounds are played");
  EXPECT_EQ(followed.lines, played.lines);
  // Every keyed step with its check, every round's end, as the host recorded them.
  EXPECT_EQ(roundsOf(recorder.recording()), roundsOf(played.recording));
  // A check every 32 steps and one after each settlement, the last matching the round's line.
  std::uint32_t round = 0;
  for (std::size_t i = 0; i < followed.checks.size(); ++i) {
    const Check& check = followed.checks[i];
    if (check.final) {
      ++round;
      EXPECT_EQ(check.round, round);
      const std::string& line = played.lines[round - 1];
      EXPECT_EQ(line.substr(line.rfind(' ') + 1), checksumText(check.checksum)) << line;
    } else {
      EXPECT_EQ(check.steps % 32, 0u);
    }
  }
  EXPECT_EQ(round, 3u);
}

TEST(FollowedSession, AFollowerWaitsForTheLogToGrowAndComesToTheSameRounds) {
  const Played& played = playedSession();
  const ConfirmedLog whole = logOf(played.recording, machinesUpTo(4), 3);
  struct Growth {
    const char* name;
    long stepsASleep;  // how many steps of the round under way each sleep adds
  };
  for (const auto& [name, stepsASleep] : {Growth{"a step a sleep", 1}, Growth{"40 a sleep", 40},
                                          Growth{"a round a sleep", 1000000}}) {
    SCOPED_TRACE(name);
    ConfirmedLog log;
    std::uint32_t round = 0;
    long sleeps = 0;
    const auto grow = [&, stepsASleep = stepsASleep] {
      ++sleeps;
      if (!log.title()) {
        log.endTitle(*whole.title());
        return;
      }
      const ConfirmedLog::Round* growing = log.round(round);
      const ConfirmedLog::Round* all = whole.round(round);
      if (growing == nullptr || growing->through >= all->through) {
        if (growing != nullptr && !log.waitOver(round)) {
          log.endWait(round);
          return;
        }
        if (round == whole.latestRound()) return;
        log.startRound(whole.round(++round)->start);
        return;
      }
      const long until = std::min(all->through, growing->through + stepsASleep);
      for (long step = growing->through; step < until; ++step) {
        log.confirm(round, step, whole.inputsAt(round, step));
      }
    };
    GrowingClock clock(grow);
    const Followed followed = follow(log, clock);
    EXPECT_EQ(followed.ending.status, 0);
    EXPECT_EQ(followed.lines, played.lines);
    // It waited for the log at each step it lacked.
    long steps = 0;
    for (std::uint32_t r = 1; r <= whole.latestRound(); ++r) steps += whole.round(r)->through;
    EXPECT_GE(sleeps, (steps + stepsASleep - 1) / stepsASleep);
  }
}

// Round `number` of `log`, started for `machines`, with keys of machines at steps, a machine
// leaving at a step, and every step through `through` confirmed.
struct Planned {
  long step;
  int machine;
  std::string key;  // empty: the machine leaves at this step
};
void planRound(ConfirmedLog& log, std::uint32_t number, MachineSet machines,
               const std::vector<Planned>& plan, long through) {
  log.startRound(
      Start{number, wireTime(Instant{} + std::chrono::seconds{1000 * number}), machines});
  std::size_t next = 0;
  for (long step = 0; step < through; ++step) {
    StepInputs inputs;
    for (; next < plan.size() && plan[next].step == step; ++next) {
      const Planned& planned = plan[next];
      if (planned.key.empty()) {
        inputs.leaving.add(planned.machine);
      } else {
        inputs.keys[static_cast<std::size_t>(planned.machine - 1)] = roundKeyCode(planned.key);
      }
    }
    log.confirm(number, step, inputs);
  }
}

TEST(FollowedSession, AMachineThatLeavesHandsItsRidersToThePilotAndEscapeEndsTheSession) {
  ConfirmedLog log;
  log.endTitle(TitleOver{77, machinesUpTo(3), 0});
  // Machine 2 steers rider 2 and machine 3 rider 3; machine 2 leaves at step 60.
  planRound(log, 1, machinesUpTo(3),
            {{10, 2, "i"}, {12, 3, std::string{keys::kLeft}}, {40, 2, "l"}, {60, 2, ""}},
            kMostRoundSteps);
  log.endWait(1);
  // Machine 3 types Escape at step 90 of the second round, machine 1 a key at the same step.
  MachineSet second = machinesUpTo(3);
  second.remove(2);
  planRound(log, 2, second, {{5, 3, "8"}, {90, 1, "w"}, {90, 3, std::string{keys::kEscape}}},
            kMostRoundSteps);

  ScratchFolder scratch("leaving");
  Recorder recorder(scratch / "followed.korva", "1.0.0");
  VirtualClock clock;
  const Followed followed = follow(log, clock, &recorder);
  recorder.write();

  EXPECT_EQ(followed.ending.status, 0);
  EXPECT_EQ(followed.ending.message, "machine 3 ended the session");
  ASSERT_EQ(recorder.recording().rounds.size(), 2u);
  const RecordedRound& first = recorder.recording().rounds[0];
  ASSERT_EQ(first.released.size(), 1u);
  EXPECT_EQ(first.released[0], (RecordedRelease{60, {2}}));
  const RecordedRound& last = recorder.recording().rounds[1];
  EXPECT_FALSE(last.finished);
  EXPECT_EQ(last.steps, 90);
  ASSERT_FALSE(last.keyed.empty());
  EXPECT_EQ(last.keyed.back(), (RecordedStep{90, {"w", "\x1b"}, std::nullopt}));
  // What the follower recorded plays back to the same rounds.
  std::string lastLine;
  std::vector<std::string> replayed;
  EXPECT_EQ(replayStatus(scratch / "followed.korva", lastLine, &replayed), 0) << lastLine;
  ASSERT_EQ(followed.lines.size(), 1u);
  ASSERT_FALSE(replayed.empty());
  EXPECT_EQ(replayed.front(), followed.lines.front());
}

TEST(FollowedSession, EachStepIsShownNoEarlierThanItsMoment) {
  ConfirmedLog log;
  log.endTitle(TitleOver{5, machinesUpTo(2), 2});
  for (std::uint32_t round = 1; round <= 2; ++round) {
    planRound(log, round, machinesUpTo(2), {{20, 2, "k"}}, kMostRoundSteps);
    log.endWait(round);
  }
  // A second behind the host's start, a step each kStepLength from there.
  const auto showAt = [](const Start& start, long step) -> std::optional<Instant> {
    return instantOfWireTime(start.startAt) + 1s + step * kStepLength;
  };
  VirtualClock clock;
  const Followed followed = follow(log, clock, nullptr, showAt);
  EXPECT_EQ(followed.ending.status, 0);
  ASSERT_FALSE(followed.checks.empty());
  for (std::size_t i = 0; i < followed.checks.size(); ++i) {
    const Check& check = followed.checks[i];
    if (check.final) continue;
    // Taken right after its last step, which waited for its moment and not a moment more.
    const Instant start = Instant{} + std::chrono::seconds{1000 * check.round};
    EXPECT_EQ(followed.checkedAt[i], start + 1s + (check.steps - 1) * kStepLength)
        << "round " << check.round << " step " << check.steps;
  }
}

}  // namespace
}  // namespace korva
